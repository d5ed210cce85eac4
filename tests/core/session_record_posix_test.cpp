// The session record against what only POSIX shows: file modes, links, and
// processes of another user.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <sstream>

#include "core/sessions/adoption.h"
#include "core/sessions/session_record.h"
#include "platform/child_io.h"
#include "platform/process_identity.h"
#include "session_fixture.h"

namespace kx::test {
namespace {

struct RecordFilesFixture : SessionFixture {
  fs::path state_folder = tmp.path() / "state" / "kestrix";
  fs::path record_file = state_folder / "sessions.json";
  std::shared_ptr<SessionRecorder> recorder() { return std::make_shared<SessionRecorder>(record_file); }

  std::size_t adopted_by_next_run() {
    EventQueue next_events;
    AppState next{next_events};
    return adopt_recorded_sessions(next.sessions, recorder());
  }
};

TEST_F(RecordFilesFixture, TheRecordAndItsFolderArePrivate) {
  adopt_recorded_sessions(state.sessions, recorder());
  answer({{"default", {{"wait", true}}}});
  launch();
  struct stat st {};
  ASSERT_EQ(::stat(record_file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat(state_folder.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

// A record that is a link is neither read nor written through: what it
// points at (here, a sound record of a live session) is left as it was.
TEST_F(RecordFilesFixture, ALinkInPlaceOfTheRecordIsNeitherFollowedNorWrittenThrough) {
  adopt_recorded_sessions(state.sessions, recorder());
  answer({{"default", {{"wait", true}}}});
  launch();
  const fs::path elsewhere = tmp.path() / "elsewhere.json";
  fs::rename(record_file, elsewhere);
  const std::string kept = read_text(elsewhere);
  fs::create_symlink(elsewhere, record_file);

  EXPECT_EQ(adopted_by_next_run(), 0u);
  EXPECT_EQ(read_text(elsewhere), kept);
  EXPECT_FALSE(fs::is_symlink(record_file)) << "the record was not replaced by a file of its own";
}

TEST_F(RecordFilesFixture, AStateFolderThatIsALinkIsNotUsed) {
  const fs::path target = tmp.path() / "target";
  fs::create_directories(target);
  fs::create_directories(state_folder.parent_path());
  fs::create_directory_symlink(target, state_folder);
  adopt_recorded_sessions(state.sessions, recorder());
  answer({{"default", {{"wait", true}}}});
  launch();
  EXPECT_TRUE(fs::is_empty(target)) << "the record was written through a linked folder";
}

// A process of another user, as it would be recorded by someone who can read
// its start time: never adopted, never signalled.
TEST_F(RecordFilesFixture, AnotherUsersProcessIsNeverAdopted) {
  pid_t other = 1;
  if (::geteuid() == 0) {
    other = ::fork();
    if (other == 0) {
      // The program started after the change of user makes /proc show that user.
      if (::setgid(65534) != 0 || ::setuid(65534) != 0) _exit(1);
      ::execl("/bin/sleep", "sleep", "60", static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  ASSERT_GT(other, 0);
  // Wait until it runs as the other user.
  struct stat st {};
  const std::string dir = "/proc/" + std::to_string(other);
  ASSERT_TRUE(eventually([&] { return ::stat(dir.c_str(), &st) == 0 && st.st_uid != ::geteuid(); }))
      << "the other user's process did not start";
  const auto stat_text = read_text(dir + "/stat");
  const auto fields = stat_text.substr(stat_text.rfind(')') + 2);
  std::istringstream in(fields);
  std::string field;
  for (int i = 3; i <= 22; ++i) in >> field;
  const std::string image = other == 1 ? "/sbin/init" : "/usr/bin/sleep";

  EXPECT_FALSE(platform::process_identity(static_cast<std::uint32_t>(other)));
  const platform::ProcessIdentity claimed{std::stoull(field), image};
  write_text(record_file, nlohmann::json{{"sessions",
                                          {{{"id", 1},
                                            {"serial", ""},
                                            {"title", ""},
                                            {"args", nlohmann::json::array()},
                                            {"program", image},
                                            {"pid", other},
                                            {"start_time", claimed.start_time},
                                            {"image", image}}}}}
                              .dump());
  EXPECT_EQ(adopted_by_next_run(), 0u);
  EXPECT_EQ(platform::signal_process(static_cast<std::uint32_t>(other), claimed, true), false);
  if (other != 1) {
    EXPECT_EQ(::waitpid(other, nullptr, WNOHANG), 0) << "the other user's process was ended";
    ::kill(other, SIGKILL);
    ::waitpid(other, nullptr, 0);
  }
}

std::size_t thread_count() {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& task : fs::directory_iterator("/proc/self/task")) ++n;
  return n;
}

// Adopted sessions are watched by the I/O thread alone: adopting many starts
// no thread, an end is noticed without anyone asking, a stop that is ignored
// still ends in a kill after the grace, and the watches go with the registry.
TEST_F(RecordFilesFixture, AdoptedSessionsAreWatchedByTheIoThreadAlone) {
  constexpr std::size_t kSessions = 12;
  adopt_recorded_sessions(state.sessions, recorder());
  // The line comes after the stop request is ignored.
  answer({{"default", {{"ignore_term", true}, {"echo_args", true}, {"wait", true}}}});
  std::vector<std::uint32_t> ids;
  for (std::size_t i = 0; i < kSessions; ++i) ids.push_back(launch("", {"ready"}));
  ASSERT_TRUE(eventually([&] {
    return std::ranges::all_of(ids, [&](std::uint32_t id) { return !lines(id, "stdout").empty(); });
  })) << "not every session said it was ready";
  std::vector<long> pids;
  for (const auto& session : sessions()) pids.push_back(session.pid);
  const std::size_t watched_before = platform::watched_processes();
  const std::size_t threads_before = thread_count();

  EventQueue next_events;
  auto next = std::make_unique<AppState>(next_events);
  ASSERT_EQ(adopt_recorded_sessions(next->sessions, recorder()), kSessions);
  EXPECT_LE(thread_count(), threads_before) << "adopting started threads";
  EXPECT_TRUE(eventually([&] { return platform::watched_processes() == watched_before + kSessions; }));

  // Half of them end by themselves. Listing only reads what the watches marked.
  const auto ended = [&] {
    return std::ranges::count_if(list_sessions(next->sessions), [](const Session& s) { return !s.running; });
  };
  for (std::size_t i = 0; i < kSessions / 2; ++i) end_process(pids[i]);
  EXPECT_TRUE(eventually([&] { return ended() == kSessions / 2; })) << "the ends of adopted sessions went unnoticed";
  EXPECT_TRUE(eventually([&] { return platform::watched_processes() == watched_before + kSessions / 2; }));

  next->sessions.stop_grace = 500ms;
  ASSERT_TRUE(stop_session(next->sessions, ids.back()));
  EXPECT_LE(thread_count(), threads_before) << "the stop started a thread";
  EXPECT_TRUE(alive(pids.back())) << "killed before its grace";
  EXPECT_TRUE(eventually([&] { return !alive(pids.back()); })) << "what ignored the stop outlived the grace";

  // Cleared or dropped with the registry, a session's watch ends.
  EXPECT_EQ(clear_sessions(next->sessions), kSessions / 2 + 1);
  EXPECT_TRUE(eventually([&] { return platform::watched_processes() == watched_before + kSessions / 2 - 1; }));
  next.reset();
  EXPECT_TRUE(eventually([&] { return platform::watched_processes() == watched_before; }))
      << "watches outlived their registry";
  for (const auto pid : pids) end_process(pid);
}

}  // namespace
}  // namespace kx::test
