// The owners close what they hold exactly once, at the end of their life or when they take
// another, and never what they handed on or never held.
#include "handle_owners.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <utility>

namespace {

bool IsOpen(HANDLE handle) {
  DWORD flags = 0;
  return GetHandleInformation(handle, &flags) != FALSE;
}

HANDLE NewEvent() {
  return CreateEventW(nullptr, FALSE, FALSE, nullptr);
}

TEST(UniqueHandle, ClosesOnceWhereItsOwnershipEnds) {
  HANDLE first = NewEvent();
  HANDLE second = NewEvent();
  {
    UniqueHandle owner(first);
    ASSERT_TRUE(owner);
    UniqueHandle moved(std::move(owner));
    EXPECT_FALSE(owner);
    EXPECT_EQ(owner.Get(), nullptr);
    EXPECT_EQ(moved.Get(), first);
    EXPECT_TRUE(IsOpen(first));

    UniqueHandle other(second);
    other = std::move(moved);
    EXPECT_FALSE(IsOpen(second)) << "the handle it held before is closed";
    EXPECT_TRUE(IsOpen(first));
    EXPECT_FALSE(moved);
  }
  EXPECT_FALSE(IsOpen(first));
}

TEST(UniqueHandle, ReleasedOrReceivedHandles) {
  HANDLE kept = nullptr;
  {
    UniqueHandle owner(NewEvent());
    kept = owner.Release();
    EXPECT_FALSE(owner);
  }
  EXPECT_TRUE(IsOpen(kept)) << "a released handle is the caller's";
  CloseHandle(kept);

  UniqueHandle token(NewEvent());
  HANDLE before = token.Get();
  HANDLE* slot = token.Receive();
  // Checked before the call, which may be given the same value again.
  EXPECT_FALSE(IsOpen(before)) << "what it held is closed before the call fills it";
  EXPECT_EQ(*slot, nullptr);
  ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, slot));
  EXPECT_TRUE(token);
  EXPECT_TRUE(IsOpen(token.Get()));
}

// A failed CreateFileW or FindFirstFileW gives INVALID_HANDLE_VALUE, most other calls null:
// either is nothing to close.
TEST(UniqueHandle, FailedOpensHoldNothing) {
  const UniqueHandle file(CreateFileW(L"C:\\no such folder\\no such file", GENERIC_READ, 0, nullptr,
                                      OPEN_EXISTING, 0, nullptr));
  EXPECT_FALSE(file);
  EXPECT_FALSE(UniqueHandle(nullptr));
  WIN32_FIND_DATAW found;
  const UniqueFind search(FindFirstFileW(L"C:\\no such folder\\*", &found));
  EXPECT_FALSE(search);
  EXPECT_FALSE(UniqueFind());
  EXPECT_EQ(UniqueFind().Get(), INVALID_HANDLE_VALUE);
}

TEST(UniqueGdi, DeletesItsObjectAndTheMemoryDcItsDc) {
  HBRUSH brush = CreateSolidBrush(RGB(1, 2, 3));
  HDC dc = CreateCompatibleDC(nullptr);
  ASSERT_NE(GetObjectType(brush), 0u);
  ASSERT_NE(GetObjectType(dc), 0u);
  {
    const UniqueGdi<HBRUSH> ownedBrush(brush);
    const UniqueMemoryDc ownedDc(dc);
  }
  EXPECT_EQ(GetObjectType(brush), 0u);
  EXPECT_EQ(GetObjectType(dc), 0u);
}

}  // namespace
