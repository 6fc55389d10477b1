// Feeds a skin layout's attribute values to the value parsers the dialog builder gives them.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <pugixml.hpp>
#include <string>
#include <vector>

#include "ui_values.h"

namespace {

enum class Parser { Int, Color, Edges, Pair, Bool };

struct Attribute {
  const wchar_t* name;
  Parser parser;
};

// The kit's controls as the builder creates them by element name. A control tries its own
// attributes first and hands the rest, and any it cannot parse, to its base class.
struct ControlClass {
  const wchar_t* name;
  const wchar_t* base;
  std::vector<Attribute> attributes;
};

const std::vector<ControlClass>& Classes() {
  static const std::vector<ControlClass> classes = {
      {L"Control",
       nullptr,
       {{L"width", Parser::Int},
        {L"height", Parser::Int},
        {L"at", Parser::Pair},
        {L"margin", Parser::Edges},
        {L"visible", Parser::Bool},
        {L"enabled", Parser::Bool},
        {L"mouse", Parser::Bool},
        {L"background", Parser::Color},
        {L"corner-radius", Parser::Pair},
        {L"border-color", Parser::Color},
        {L"border-size", Parser::Int},
        {L"image-source", Parser::Edges},
        {L"image-corners", Parser::Edges}}},
      {L"Label",
       L"Control",
       {{L"font", Parser::Int},
        {L"text-color", Parser::Color},
        {L"disabled-text-color", Parser::Color},
        {L"text-inset", Parser::Edges},
        {L"multiline", Parser::Bool}}},
      {L"Text", L"Label", {{L"html", Parser::Bool}}},
      {L"Button",
       L"Label",
       {{L"state-count", Parser::Int},
        {L"hot-background", Parser::Color},
        {L"pushed-background", Parser::Color},
        {L"hot-text-color", Parser::Color},
        {L"pushed-text-color", Parser::Color}}},
      {L"Option",
       L"Button",
       {{L"selected", Parser::Bool}, {L"selected-text-color", Parser::Color}}},
      {L"Progress",
       L"Label",
       {{L"min", Parser::Int},
        {L"max", Parser::Int},
        {L"value", Parser::Int},
        {L"fill-color", Parser::Color}}},
      {L"Edit", L"Label", {{L"readonly", Parser::Bool}}},
      {L"RichEdit",
       L"Label",
       {{L"readonly", Parser::Bool}, {L"vscroll", Parser::Bool}, {L"autovscroll", Parser::Bool}}},
      {L"Container",
       L"Control",
       {{L"inset", Parser::Edges},
        {L"gap", Parser::Int},
        {L"vscroll", Parser::Bool},
        {L"scroll-step", Parser::Int},
        {L"auto-destroy", Parser::Bool}}},
      {L"Vertical", L"Container", {}},
      {L"Horizontal", L"Container", {}},
      {L"Tabs", L"Container", {{L"selected", Parser::Int}}},
      {L"ListRow", L"Container", {}},
      {L"List",
       L"Vertical",
       {{L"row-lines", Parser::Color},
        {L"hot-row-background", Parser::Color},
        {L"selected-row-background", Parser::Color},
        {L"font", Parser::Int},
        {L"text-color", Parser::Color}}},
      {L"ScrollBar",
       L"Control",
       {{L"width", Parser::Int},
        {L"track-source", Parser::Edges},
        {L"thumb-source", Parser::Edges},
        {L"image-corners", Parser::Edges}}},
      {L"Menu", L"Vertical", {}},
      {L"MenuItem", L"Container", {}},
  };
  return classes;
}

const ControlClass* FindClass(const std::wstring& name) {
  for (const ControlClass& each : Classes()) {
    if (name == each.name) return &each;
  }
  return nullptr;
}

const std::vector<Attribute> kWindow = {
    {L"size", Parser::Pair},        {L"caption", Parser::Edges}, {L"sizebox", Parser::Edges},
    {L"transparent", Parser::Bool}, {L"shadow", Parser::Int},    {L"shadow-corners", Parser::Edges},
};
const std::vector<Attribute> kFont = {{L"id", Parser::Int}, {L"size", Parser::Int}};

size_t Commas(const std::wstring& text) {
  size_t count = 0;
  for (wchar_t c : text) count += c == L',';
  return count;
}

// Runs the parser and checks what its header promises. Returns whether it took the text.
bool Parse(Parser parser, const std::wstring& text) {
  switch (parser) {
    case Parser::Int: {
      int value;
      return ui::ParseInt(text, &value);
    }
    case Parser::Color: {
      uint32_t argb = 0x12345678u;
      const bool ok = ui::ParseColor(text, &argb);
      if (!ok && argb != 0x12345678u) abort();
      return ok;
    }
    case Parser::Edges: {
      ui::Edges edges;
      const bool ok = ui::ParseEdges(text, &edges);
      if (ok && Commas(text) > 3) abort();
      return ok;
    }
    case Parser::Pair: {
      ui::Pair pair;
      const bool ok = ui::ParsePair(text, &pair);
      if (ok && Commas(text) != 1) abort();
      return ok;
    }
    case Parser::Bool: {
      bool flag;
      const bool ok = ui::ParseBool(text, &flag);
      if (ok != (text == L"true" || text == L"false") || (ok && flag != (text == L"true"))) {
        abort();
      }
      return ok;
    }
  }
  return false;
}

bool ParseListed(const std::vector<Attribute>& attributes, const std::wstring& name,
                 const std::wstring& value) {
  for (const Attribute& attribute : attributes) {
    if (name == attribute.name && Parse(attribute.parser, value)) return true;
  }
  return false;
}

void SetControlAttribute(const ControlClass* control, const std::wstring& name,
                         const std::wstring& value) {
  for (; control != nullptr; control = control->base ? FindClass(control->base) : nullptr) {
    if (ParseListed(control->attributes, name, value)) return;
  }
}

// The builder converts every name and value from UTF-8 this way before it compares or parses.
std::wstring Wide(const char* utf8) {
  return pugi::as_wide(utf8);
}

void ReadElement(const pugi::xml_node& node) {
  const std::wstring element = Wide(node.name());
  const bool window = element == L"Window";
  const bool font = element == L"Font";
  // A style's attributes are set on every control of its class, as if written there.
  const ControlClass* control =
      FindClass(element == L"Style" ? Wide(node.attribute("class").value()) : element);
  for (const pugi::xml_attribute& attribute : node.attributes()) {
    const std::wstring name = Wide(attribute.name());
    const std::wstring value = Wide(attribute.value());
    if (window) ParseListed(kWindow, name, value);
    if (font) ParseListed(kFont, name, value);
    SetControlAttribute(control, name, value);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  pugi::xml_document document;
  if (!document.load_buffer(data, size, pugi::parse_default, pugi::encoding_utf8)) return 0;
  // Iterative, so a deeply nested document cannot exhaust the stack here.
  std::vector<pugi::xml_node> pending{document.document_element()};
  while (!pending.empty()) {
    const pugi::xml_node node = pending.back();
    pending.pop_back();
    if (node.type() != pugi::node_element) continue;
    ReadElement(node);
    for (const pugi::xml_node& child : node.children()) pending.push_back(child);
  }
  return 0;
}
