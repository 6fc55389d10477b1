#include "dialog_builder.h"

#include <functional>
#include <map>
#include <pugixml.hpp>
#include <vector>

#include "button.h"
#include "container.h"
#include "edit.h"
#include "label.h"
#include "layouts.h"
#include "list.h"
#include "menu_elements.h"
#include "progress.h"
#include "rich_edit.h"
#include "scroll_bar.h"
#include "skin_resources.h"

namespace {

constexpr int kMaxIncludeDepth = 4;
constexpr int kMaxTreeDepth = 64;

std::wstring Wide(const char* utf8) {
  return pugi::as_wide(utf8);
}

void ReadFont(const pugi::xml_node& node) {
  int id;
  int size;
  if (!ui::ParseInt(Wide(node.attribute("id").value()), &id) ||
      !ui::ParseInt(Wide(node.attribute("size").value()), &size) || size <= 0) {
    return;
  }
  FontSpec fontSpec;
  fontSpec.face = Wide(node.attribute("face").value());
  fontSpec.size = size;
  fontSpec.bold = node.attribute("bold").as_bool();
  SkinResources::Get().AddFont(id, fontSpec, node.attribute("default").as_bool());
}

void ReadStyle(const pugi::xml_node& node, CPaintManagerUI* manager) {
  std::wstring className = Wide(node.attribute("class").value());
  if (className.empty()) return;
  AttributeList attributes;
  for (const pugi::xml_attribute& attribute : node.attributes()) {
    if (std::string(attribute.name()) == "class") continue;
    attributes.emplace_back(Wide(attribute.name()), Wide(attribute.value()));
  }
  manager->AddDefaultAttributeList(className, attributes);
}

// Fonts, styles and includes at the top of a <Window> or an included <Fonts> file.
void ReadResources(const pugi::xml_node& parent, CPaintManagerUI* manager, int depth) {
  for (const pugi::xml_node& node : parent.children()) {
    std::string name = node.name();
    if (name == "Font") {
      ReadFont(node);
    } else if (name == "Style" && manager != nullptr) {
      ReadStyle(node, manager);
    } else if (name == "Include" && depth < kMaxIncludeDepth) {
      const pugi::xml_document* included =
          SkinResources::Get().GetLayout(Wide(node.attribute("source").value()));
      if (included != nullptr) ReadResources(included->document_element(), manager, depth + 1);
    }
  }
}

void ReadWindow(const pugi::xml_node& window, CPaintManagerUI* manager) {
  ui::Pair size;
  ui::Edges edges;
  bool flag;
  int number;
  if (ui::ParsePair(Wide(window.attribute("size").value()), &size)) {
    manager->SetInitSize(size.x, size.y);
  }
  if (ui::ParseEdges(Wide(window.attribute("caption").value()), &edges)) {
    manager->SetCaptionRect(RECT{edges.left, edges.top, edges.right, edges.bottom});
  }
  if (ui::ParseEdges(Wide(window.attribute("sizebox").value()), &edges)) {
    manager->SetSizeBox(RECT{edges.left, edges.top, edges.right, edges.bottom});
  }
  if (ui::ParseBool(Wide(window.attribute("transparent").value()), &flag)) {
    manager->SetBackgroundTransparent(flag);
  }
  if (ui::ParseInt(Wide(window.attribute("shadow").value()), &number) && number > 0) {
    ui::Edges corners;
    ui::ParseEdges(Wide(window.attribute("shadow-corners").value()), &corners);
    manager->SetShadow(number, RECT{corners.left, corners.top, corners.right, corners.bottom},
                       Wide(window.attribute("shadow-image").value()));
  }
}

bool IsResourceElement(const std::string& name) {
  return name == "Font" || name == "Style" || name == "Include";
}

class TreeReader {
 public:
  TreeReader(CPaintManagerUI* manager, IDialogBuilderCallback* callback)
      : manager_(manager), callback_(callback) {}

  CControlUI* Read(const pugi::xml_node& node, int depth) {
    if (depth > kMaxTreeDepth) return nullptr;
    std::wstring className = Wide(node.name());
    CControlUI* control = CreateKitControl(className);
    if (control == nullptr && callback_ != nullptr)
      control = callback_->CreateControl(className.c_str());
    if (control == nullptr) return nullptr;

    if (manager_ != nullptr) {
      if (const AttributeList* defaults = manager_->GetDefaultAttributeList(className)) {
        for (const auto& attribute : *defaults) {
          control->SetAttribute(attribute.first.c_str(), attribute.second.c_str());
        }
      }
    }
    for (const pugi::xml_attribute& attribute : node.attributes()) {
      control->SetAttribute(Wide(attribute.name()).c_str(), Wide(attribute.value()).c_str());
    }
    auto* container = static_cast<CContainerUI*>(control->GetInterface(L"Container"));
    for (const pugi::xml_node& child : node.children()) {
      if (child.type() != pugi::node_element) continue;
      CControlUI* built = Read(child, depth + 1);
      if (built == nullptr) continue;
      if (container == nullptr || !container->Add(built)) delete built;
    }
    return control;
  }

 private:
  CPaintManagerUI* manager_;
  IDialogBuilderCallback* callback_;
};

CControlUI* Build(const pugi::xml_document& document, CPaintManagerUI* manager,
                  IDialogBuilderCallback* callback, CControlUI* parent) {
  pugi::xml_node top = document.document_element();
  if (!top) return nullptr;
  pugi::xml_node first = top;
  if (std::string(top.name()) == "Window") {
    if (manager != nullptr) ReadWindow(top, manager);
    ReadResources(top, manager, 0);
    first = pugi::xml_node();
    for (const pugi::xml_node& child : top.children()) {
      if (child.type() == pugi::node_element && !IsResourceElement(child.name())) {
        first = child;
        break;
      }
    }
    if (!first) return nullptr;
  }
  CControlUI* root = TreeReader(manager, callback).Read(first, 0);
  if (root != nullptr && parent != nullptr) {
    auto* container = static_cast<CContainerUI*>(parent->GetInterface(L"Container"));
    if (container == nullptr || !container->Add(root)) {
      delete root;
      return nullptr;
    }
  }
  return root;
}

}  // namespace

CControlUI* CreateKitControl(const std::wstring& elementName) {
  static const std::map<std::wstring, std::function<CControlUI*()>> factories = {
      {L"Control", [] { return new CControlUI; }},
      {L"Label", [] { return new CLabelUI; }},
      {L"Text", [] { return new CTextUI; }},
      {L"Button", [] { return new CButtonUI; }},
      {L"Option", [] { return new COptionUI; }},
      {L"Progress", [] { return new CProgressUI; }},
      {L"Edit", [] { return new CEditUI; }},
      {L"RichEdit", [] { return new CRichEditUI; }},
      {L"Container", [] { return new CContainerUI; }},
      {L"Vertical", [] { return new CVerticalLayoutUI; }},
      {L"Horizontal", [] { return new CHorizontalLayoutUI; }},
      {L"Tabs", [] { return new CTabLayoutUI; }},
      {L"List", [] { return new CListUI; }},
      {L"ListRow", [] { return new CListContainerElementUI; }},
      {L"ScrollBar", [] { return new CScrollBarUI; }},
      {L"Menu", [] { return new CMenuUI; }},
      {L"MenuItem", [] { return new CMenuElementUI; }},
  };
  auto found = factories.find(elementName);
  return found != factories.end() ? found->second() : nullptr;
}

CControlUI* CDialogBuilder::Create(const std::wstring& file, CPaintManagerUI* manager,
                                   IDialogBuilderCallback* callback, CControlUI* parent) {
  const pugi::xml_document* document = SkinResources::Get().GetLayout(file);
  if (document == nullptr) return nullptr;
  return Build(*document, manager, callback, parent);
}

CControlUI* CDialogBuilder::CreateFromText(const std::string& xml, CPaintManagerUI* manager,
                                           IDialogBuilderCallback* callback, CControlUI* parent) {
  pugi::xml_document document;
  if (!document.load_buffer(xml.data(), xml.size(), pugi::parse_default, pugi::encoding_utf8)) {
    return nullptr;
  }
  return Build(document, manager, callback, parent);
}
