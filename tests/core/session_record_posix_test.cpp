// The session record against what only POSIX shows: file modes, links, and
// processes of another user.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sstream>

#include "core/sessions/adoption.h"
#include "core/sessions/session_record.h"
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

}  // namespace
}  // namespace kx::test
