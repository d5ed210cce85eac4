// What Explorer shows of kestrix-cli.exe: its icon and its version information.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "platform/paths.h"
#include "platform/win32/wide.h"

namespace kx::platform {
namespace {

std::wstring cli_path() {
  return path_from_text(KX_CLI).make_preferred().native();
}

// One string of the version information's language-neutral, Unicode block:
// the names are the same in every language.
std::string version_string(const std::vector<char>& info, const wchar_t* name) {
  const std::wstring key = std::wstring(L"\\StringFileInfo\\000004B0\\") + name;
  void* value = nullptr;
  UINT length = 0;
  if (!::VerQueryValueW(info.data(), key.c_str(), &value, &length) || length == 0) return {};
  return narrow(std::wstring_view(static_cast<const wchar_t*>(value), length - 1));
}

TEST(CliResources, NamesTheProductAndItsVersion) {
  const std::wstring path = cli_path();
  const DWORD size = ::GetFileVersionInfoSizeW(path.c_str(), nullptr);
  ASSERT_GT(size, 0u) << narrow(path);
  std::vector<char> info(size);
  ASSERT_TRUE(::GetFileVersionInfoW(path.c_str(), 0, size, info.data()));
  EXPECT_EQ(version_string(info, L"ProductName"), "Kestrix");
  EXPECT_EQ(version_string(info, L"ProductVersion"), KX_VERSION);
  EXPECT_EQ(version_string(info, L"FileVersion"), KX_VERSION);
  EXPECT_EQ(version_string(info, L"OriginalFilename"), "kestrix-cli.exe");

  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  ASSERT_TRUE(::VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
  const std::string numbers = std::to_string(HIWORD(fixed->dwProductVersionMS)) + "." +
                              std::to_string(LOWORD(fixed->dwProductVersionMS)) + "." +
                              std::to_string(HIWORD(fixed->dwProductVersionLS));
  EXPECT_EQ(numbers, KX_VERSION);
}

TEST(CliResources, CarriesTheIconInSeveralSizes) {
  HMODULE cli =
      ::LoadLibraryExW(cli_path().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  ASSERT_NE(cli, nullptr);
  HRSRC group = ::FindResourceW(cli, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(14));  // RT_GROUP_ICON
  ASSERT_NE(group, nullptr);
  // The group's header: reserved, type 1 (icon), then the number of images.
  const auto* header = static_cast<const WORD*>(::LockResource(::LoadResource(cli, group)));
  ASSERT_NE(header, nullptr);
  EXPECT_EQ(header[1], 1);
  EXPECT_GE(header[2], 4);
  ::FreeLibrary(cli);
}

}  // namespace
}  // namespace kx::platform
