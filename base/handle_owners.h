// Owners of Windows handles, one per way of letting go, so every path out of a function releases
// what it opened. Header only: any Windows layer includes it without linking anything of ours.
//
//   UniqueHandle     a kernel object (file, token, process, thread, event, mutex): CloseHandle
//   UniqueFind       a FindFirstFileW search: FindClose
//   UniqueKey        a registry key: RegCloseKey
//   UniqueGdi<T>     a GDI object (bitmap, font, brush, pen, region): DeleteObject
//   UniqueMemoryDc   a DC from CreateCompatibleDC: DeleteDC
//   WindowDc         a window's or the screen's DC from GetDC: ReleaseDC
//   UniqueLocal<T>   memory the system gave with LocalAlloc: LocalFree
//
// The Unique owners are moved, never copied; a moved-from owner is empty. Reset(value) releases
// what is held and takes value; Release() hands the handle back without closing it; Receive()
// empties the owner and gives the address of its handle for a call that returns one through a
// pointer. A WindowDc is neither moved nor copied: it lives in the scope that asked for it.
#pragma once

#include <windows.h>

#include <utility>

// The owner of one Type value that Kind says how to test and release.
template <typename Kind>
class UniqueOwner {
 public:
  using Type = typename Kind::Type;

  UniqueOwner() = default;
  explicit UniqueOwner(Type value) : value_(value) {}
  ~UniqueOwner() { Reset(); }
  UniqueOwner(UniqueOwner&& other) noexcept : value_(other.Release()) {}
  UniqueOwner& operator=(UniqueOwner&& other) noexcept {
    if (this != &other) Reset(other.Release());
    return *this;
  }
  UniqueOwner(const UniqueOwner&) = delete;
  UniqueOwner& operator=(const UniqueOwner&) = delete;

  Type Get() const { return value_; }
  explicit operator bool() const { return Kind::Holds(value_); }

  void Reset(Type value = Kind::None()) {
    const Type old = std::exchange(value_, value);
    if (Kind::Holds(old)) Kind::Close(old);
  }
  Type Release() { return std::exchange(value_, Kind::None()); }
  Type* Receive() {
    Reset();
    return &value_;
  }

 private:
  Type value_ = Kind::None();
};

namespace handle_kinds {

// CreateFileW and FindFirstFileW fail with INVALID_HANDLE_VALUE, most other calls with null:
// neither is a handle to close.
inline bool IsKernelHandle(HANDLE handle) {
  return handle != nullptr && handle != INVALID_HANDLE_VALUE;
}

struct Kernel {
  using Type = HANDLE;
  static Type None() { return nullptr; }
  static bool Holds(Type handle) { return IsKernelHandle(handle); }
  static void Close(Type handle) { CloseHandle(handle); }
};

struct Find {
  using Type = HANDLE;
  static Type None() { return INVALID_HANDLE_VALUE; }
  static bool Holds(Type handle) { return IsKernelHandle(handle); }
  static void Close(Type handle) { FindClose(handle); }
};

struct Key {
  using Type = HKEY;
  static Type None() { return nullptr; }
  static bool Holds(Type key) { return key != nullptr; }
  static void Close(Type key) { RegCloseKey(key); }
};

template <typename Object>
struct Gdi {
  using Type = Object;
  static Type None() { return nullptr; }
  static bool Holds(Type object) { return object != nullptr; }
  static void Close(Type object) { DeleteObject(object); }
};

struct MemoryDc {
  using Type = HDC;
  static Type None() { return nullptr; }
  static bool Holds(Type dc) { return dc != nullptr; }
  static void Close(Type dc) { DeleteDC(dc); }
};

template <typename Pointer>
struct Local {
  using Type = Pointer;
  static Type None() { return nullptr; }
  static bool Holds(Type memory) { return memory != nullptr; }
  static void Close(Type memory) { LocalFree(memory); }
};

}  // namespace handle_kinds

using UniqueHandle = UniqueOwner<handle_kinds::Kernel>;
using UniqueFind = UniqueOwner<handle_kinds::Find>;
using UniqueKey = UniqueOwner<handle_kinds::Key>;
template <typename Object>
using UniqueGdi = UniqueOwner<handle_kinds::Gdi<Object>>;
using UniqueMemoryDc = UniqueOwner<handle_kinds::MemoryDc>;
template <typename Pointer>
using UniqueLocal = UniqueOwner<handle_kinds::Local<Pointer>>;

// The DC of a window (the screen's for null), from GetDC until ReleaseDC; Get() is null when
// the system gave none.
class WindowDc {
 public:
  explicit WindowDc(HWND window) : window_(window), dc_(GetDC(window)) {}
  ~WindowDc() {
    if (dc_ != nullptr) ReleaseDC(window_, dc_);
  }
  WindowDc(const WindowDc&) = delete;
  WindowDc& operator=(const WindowDc&) = delete;

  HDC Get() const { return dc_; }

 private:
  HWND window_;
  HDC dc_;
};
