#pragma once
#include <atomic>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

// The program's own texts (errors, notices, the window's few words), one
// table per language (texts_zh.cpp, texts_en.cpp). They live in the lowest
// layer because every layer makes some: the process runner its time-limit
// text, the core its errors, the window its notice bar. What adb and scrcpy
// print is never translated: it is passed on as they print it.

namespace kx::platform {

enum class Lang { zh, en };

enum class Text {
  Cancelled,
  TimeLimit,
  AmountMinutes,
  AmountSeconds,
  AmountMilliseconds,
  OutputCut,
  AmountMegabytes,
  AmountBytes,
  OpenDirFailed,
  ReloadPage,
  PageCrashedAgain,
  PageReloaded,
  WebViewRestartFailed,
  SelftestOff,
  LeftoverNote,
  LaunchFailed,
  QueryNotAllowed,
  NoSuchSession,
  DirMissing,
  NoConfigDir,
  NoScrcpyDir,
  SaveConfigFailed,
  FileNotFound,
  NotInFolder,
  ScreenshotFailedCode,
  ScreenshotTooSmall,
  CreateFolderFailed,
  WriteFailed,
  PairTooOld,
  PairWrongCode,
  ConnectNeedsApproval,
  AlreadyWireless,
  MdnsFailed,
  ApkMissing,
  AdbExitCode,
  AdbNoAnswer,
  ConnectFailed,
  DisconnectFailed,
  TcpipFailed,
  PairFailed,
  ReconnectOfflineFailed,
  KillServerFailed,
  StartServerFailed,
  AdbFailed,
  AdbVersionFailed,
  VersionUnknown,
  Reconnected,
  NotReconnected,
  AdbOutputTooLarge,
  NoFilesToSend,
  NotLocalPath,
  FileMissing,
  NotPhonePath,
  OmittedLine,
  OmittedLines,
  InternalError,
  UnknownInfoPart,
  ServerNeedsPort,
  PortOutOfRange,
  BadIpv6,
  Ipv6NeedsBrackets,
  BadHostName,
  ServersPerSerial,
  TunnelNeedsIpv4,
  HostNotResolved,
  count_,
};

inline constexpr std::size_t kTextCount = static_cast<std::size_t>(Text::count_);

// One language's table: the text of each Text, in the enum's order.
struct TextEntry {
  Text id;
  const char* text;
};

// The language texts are made in; Chinese until told otherwise.
Lang current_lang();
void set_lang(Lang lang);

// "zh" or "en"; nullopt for anything else.
std::optional<Lang> parse_lang(std::string_view name);
const char* lang_name(Lang lang);

// English when the first of LC_ALL, LC_MESSAGES and LANG that is set (and not
// empty) names an English locale ("en", "en_US.UTF-8", "en@…"); Chinese
// otherwise, as the program has always been.
Lang lang_from_locale(const std::optional<std::string>& lc_all, const std::optional<std::string>& lc_messages,
                      const std::optional<std::string>& lang);
Lang lang_from_environment();

// The text in the current language (or the one given).
const char* text(Text id);
const char* text(Text id, Lang lang);

// The text with each {name} filled in from `params`, exactly as given.
using TextParam = std::pair<std::string_view, std::string>;
std::string text(Text id, std::initializer_list<TextParam> params);
std::string text(Text id, Lang lang, std::initializer_list<TextParam> params);

}  // namespace kx::platform
