#include "task_text.h"

#include <algorithm>
#include <cwchar>

#include "task_states.h"

namespace {

const wchar_t* EngineReason(int error) {
  switch (error) {
    case TASK_ERROR_BAD_URL:
      return L"下载地址无效";
    case TASK_ERROR_BAD_NAME:
      return L"文件名或下载目录无效";
    case TASK_ERROR_HTTP_STATUS:
      return L"服务器拒绝了下载请求";
    case TASK_ERROR_NETWORK:
      return L"网络连接失败，请检查网络";
    case TASK_ERROR_DISK_FULL:
      return L"磁盘空间不足";
    case TASK_ERROR_WRITE:
      return L"无法写入下载目录";
    case TASK_ERROR_SIZE_MISMATCH:
      return L"服务器发送的文件不完整";
    case TASK_ERROR_FILE_CHANGED:
      return L"服务器上的文件一直在变化，请稍后重试";
    case TASK_ERROR_INSECURE_REDIRECT:
      return L"服务器把下载转到了不安全的地址";
    case TASK_ERROR_TARGET_BUSY:
      return L"同一个文件正在由另一个任务下载";
    case TASK_ERROR_TARGET_EXISTS:
      return L"下载目录中已有同名文件";
    case TASK_ERROR_PROXY:
      return L"代理服务器拒绝了连接";
    case TASK_ERROR_CODED_BODY:
      return L"服务器发送了压缩后的文件内容，无法保存";
    case TASK_ERROR_LINKED_FOLDER:
      return L"下载目录已被替换为指向别处的链接，为安全起见未写入";
    default:
      return L"下载未能完成";
  }
}

// Sizes in the binary units Explorer uses, with one decimal from KB on.
std::wstring Bytes(int64_t bytes) {
  static const wchar_t* const kUnits[] = {L"KB", L"MB", L"GB", L"TB"};
  wchar_t text[32];
  if (bytes < 1024) {
    swprintf(text, 32, L"%lld B", static_cast<long long>(bytes < 0 ? 0 : bytes));
    return text;
  }
  double value = static_cast<double>(bytes) / 1024.0;
  int unit = 0;
  // 1610612736 bytes start as 1572864 KB, and two more divisions give 1.5 GB. The limit of 3 keeps
  // unit inside kUnits, so larger values go on counting in TB.
  while (value >= 1024.0 && unit < 3) {
    value /= 1024.0;
    ++unit;
  }
  swprintf(text, 32, L"%.1f %ls", value, kUnits[unit]);
  return text;
}

std::wstring TimeLeft(int64_t seconds) {
  wchar_t text[48];
  if (seconds < 60) {
    swprintf(text, 48, L"剩余 %lld 秒", static_cast<long long>(seconds < 1 ? 1 : seconds));
  } else if (seconds < 3600) {
    // Rounded up, so 61 seconds read as 2 minutes and 3599 as 60.
    swprintf(text, 48, L"剩余 %lld 分钟", static_cast<long long>((seconds + 59) / 60));
  } else {
    // Rounding to minutes before splitting off the hours keeps the second number below 60: 7199
    // seconds become 120 minutes, shown as 2 hours 0 minutes.
    const int64_t minutes = (seconds + 59) / 60;
    swprintf(text, 48, L"剩余 %lld 小时 %lld 分钟", static_cast<long long>(minutes / 60),
             static_cast<long long>(minutes % 60));
  }
  return text;
}

}  // namespace

std::wstring DescribeProblem(DownloadProblem problem, int engineError) {
  std::wstring text = L"下载已停止：";
  switch (problem) {
    case DownloadProblem::kEngineFailed:
      return text + EngineReason(engineError);
    case DownloadProblem::kNotCreated:
      return text + L"无法创建下载任务";
    case DownloadProblem::kNotStarted:
      return text + L"无法开始下载";
    case DownloadProblem::kFolderRefused:
      return text + L"下载目录无法使用（无法创建、已变为链接，或当前用户无权写入），请重新选择";
    case DownloadProblem::kFileBusy:
      return text + L"同一文件正在下载或已经下载完成";
    case DownloadProblem::kInsecureAddress:
      return text + L"下载地址不安全（不是 https 地址）";
    case DownloadProblem::kClientFile:
      return text + L"不能覆盖安装程序自己的文件";
    case DownloadProblem::kNotAFile:
      return text + L"下载目录中已有同名的文件夹";
    case DownloadProblem::kNotRecycled:
      return text + L"同名文件无法移到回收站，为保护该文件未下载";
    case DownloadProblem::kNotRemoved:
      return text + L"无法替换之前下载的同名文件";
    case DownloadProblem::kBadName:
      return text + L"文件名不安全，未下载";
    case DownloadProblem::kNoSpace:
      return text + L"磁盘空间不足";
  }
  return text;
}

std::wstring DescribeProgress(int64_t received, int64_t total, int64_t bytesPerSecond) {
  std::wstring text = Bytes(bytesPerSecond > 0 ? bytesPerSecond : 0) + L"/s · " + Bytes(received);
  if (total < 0) return text;
  text += L" / " + Bytes(total);
  // Keeps a zero speed out of the division and a received count past total from giving a negative
  // time. The division rounds up: 10 bytes left at 4 per second give 13 / 4 = 3 seconds.
  if (bytesPerSecond > 0 && total >= received) {
    text += L" · " + TimeLeft((total - received + bytesPerSecond - 1) / bytesPerSecond);
  }
  return text;
}

std::wstring DescribeNoSpace(int64_t needed, int64_t available) {
  return L"磁盘空间不足：还需 " + Bytes(needed) + L"，可用 " + Bytes(available);
}

std::wstring DescribeSize(int64_t serverSize, const std::wstring& sizeText, int64_t catalogueSize) {
  if (serverSize >= 0) return L"大小：" + Bytes(serverSize);
  if (!sizeText.empty()) return L"大小：" + sizeText;
  if (catalogueSize > 0) return L"大小：" + Bytes(catalogueSize);
  return std::wstring();
}

std::wstring DescribeResumable(int64_t complete, int64_t total) {
  std::wstring done;
  if (total > 0) {
    const int64_t percent = std::min<int64_t>(99, complete * 100 / total);
    done = std::to_wstring(percent) + L"%";
  } else {
    done = Bytes(complete);
  }
  return L"已下载 " + done + L"，重新下载将从此处继续";
}
