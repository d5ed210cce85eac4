// The record of running sessions, and the sessions of an earlier run found
// again through it.
#include "core/sessions/session_record.h"

#include <algorithm>
#include <memory>

#include "core/sessions/adoption.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/process_identity.h"
#include "session_fixture.h"

namespace kx::test {
namespace {

using Argv = std::vector<std::string>;

// One recorded entry, as the file holds it.
nlohmann::json entry_json(std::uint32_t id, std::uint32_t pid, std::uint64_t start_time, const std::string& image) {
  return {{"id", id},         {"serial", "R58M"}, {"title", "Pixel 7"},       {"args", {"--no-audio"}},
          {"program", image}, {"pid", pid},       {"start_time", start_time}, {"image", image}};
}

// A session fixture whose registry keeps its record in the private state
// folder, as the programs' does.
struct RecordFixture : SessionFixture {
  fs::path record_file = tmp.path() / "state" / "kestrix" / "sessions.json";

  std::shared_ptr<SessionRecorder> recorder() { return std::make_shared<SessionRecorder>(record_file); }

  // The recorded entries, as JSON (empty when there is no file). Read as
  // Kestrix reads it, sharing the file with a writer that replaces it at that
  // moment (a plain stream's open would refuse that on Windows).
  nlohmann::json recorded() {
    const auto text = platform::read_regular_file(record_file, kMaxSessionRecordBytes);
    if (!text && !fs::exists(record_file)) return nlohmann::json::array();
    if (!text) {
      ADD_FAILURE() << "the record could not be read";
      return {{"unreadable", true}};
    }
    return nlohmann::json::parse(*text)["sessions"];
  }

  // A second run: a registry of its own, adopting from the same file.
  struct NextRun {
    EventQueue queue;
    AppState state{queue};
  };
  std::unique_ptr<NextRun> next_run() {
    auto run = std::make_unique<NextRun>();
    run->state.dir_override = folder;
    adopt_recorded_sessions(run->state.sessions, recorder());
    return run;
  }
};

TEST_F(RecordFixture, DefaultPlaceIsTheStateFolder) {
  EXPECT_EQ(default_session_record_path(), record_file);
}

TEST_F(RecordFixture, RecordFollowsLaunchStopAndOwnEnd) {
  adopt_recorded_sessions(state.sessions, recorder());
  answer({{"rules", {{{"args", {"--quick"}}, {"delay_ms", 300}, {"exit", 0}}}}, {"default", {{"wait", true}}}});
  const auto kept = launch("R58M", {"--no-window", "--record=a.mp4"}, "Pixel 7");
  const auto stopped = launch("R58M", {}, "Pixel 7 (2)");
  const auto quick = launch("", {"--quick"});

  auto entries = recorded();
  ASSERT_EQ(entries.size(), 3u);
  const auto& first = entries[0];
  EXPECT_EQ(first["id"], kept);
  EXPECT_EQ(first["serial"], "R58M");
  EXPECT_EQ(first["title"], "Pixel 7");
  EXPECT_EQ(first["args"], nlohmann::json(Argv{"--no-window", "--record=a.mp4"}));
  EXPECT_EQ(first["program"], platform::path_text(scrcpy.path()));
  const auto pid = first["pid"].get<std::uint32_t>();
  const auto identity = platform::process_identity(pid);
  ASSERT_TRUE(identity);
  EXPECT_EQ(first["start_time"], identity->start_time);
  EXPECT_EQ(first["image"], identity->program);

  ASSERT_TRUE(stop_session(state.sessions, stopped));
  ASSERT_TRUE(wait_exit(quick));
  entries = recorded();
  ASSERT_EQ(entries.size(), 1u) << entries;
  EXPECT_EQ(entries[0]["id"], kept);
}

// A run that starts no session, or whose sessions have all ended, leaves no
// file and makes no folder (an uninstall looks for what Kestrix left).
TEST_F(RecordFixture, NothingRunningLeavesNoRecord) {
  adopt_recorded_sessions(state.sessions, recorder());
  EXPECT_FALSE(fs::exists(record_file.parent_path()));
  answer({{"default", {{"wait", true}}}});
  const auto id = launch();
  EXPECT_TRUE(fs::exists(record_file));
  ASSERT_TRUE(stop_session(state.sessions, id));
  ASSERT_TRUE(wait_exit(id));
  EXPECT_TRUE(eventually([&] { return !fs::exists(record_file); })) << "the record outlived the last session";
}

TEST_F(RecordFixture, BackgroundIsTheSessionWithoutAWindow) {
  answer({{"default", {{"wait", true}}}});
  const auto hidden = launch("", {"--no-window", "--record=a.mkv"});
  const auto shown = launch("", {"--record=b.mkv"});
  for (const auto& session : sessions()) {
    EXPECT_EQ(session.background, session.id == hidden) << session.id;
    EXPECT_FALSE(session.adopted);
  }
  EXPECT_NE(hidden, shown);
}

TEST_F(RecordFixture, NextRunListsTheRunningSessionsAndStopsThem) {
  adopt_recorded_sessions(state.sessions, recorder());
  answer({{"default", {{"wait", true}}}});
  const auto one = launch("R58M", {"--no-window"}, "Pixel 7");
  const auto two = launch("R58M", {}, "Pixel 7 (2)");
  const auto pid_one = sessions()[0].pid;
  const auto pid_two = sessions()[1].pid;

  auto run = next_run();
  auto listed = list_sessions(run->state.sessions);
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0].id, one);
  EXPECT_EQ(listed[0].pid, pid_one);
  EXPECT_EQ(listed[0].title, "Pixel 7");
  EXPECT_EQ(listed[0].args, Argv{"--no-window"});
  EXPECT_TRUE(listed[0].adopted);
  EXPECT_TRUE(listed[0].background);
  EXPECT_TRUE(listed[0].running);
  EXPECT_EQ(listed[1].id, two);
  EXPECT_FALSE(listed[1].background);

  // Ids go on after the highest recorded.
  EXPECT_EQ(run->state.sessions.next_id(), two + 1);

  ASSERT_TRUE(stop_session(run->state.sessions, one));
  EXPECT_TRUE(eventually([&] { return !alive(pid_one); })) << "the adopted session's process did not end";
  EXPECT_TRUE(alive(pid_two));
  // The stop is recorded at once; the other session stays in the record.
  auto entries = recorded();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0]["id"], two);

  // Cleared once its process has gone; the running one is never cleared.
  EXPECT_TRUE(eventually([&] { return clear_sessions(run->state.sessions) == 1; }));
  listed = list_sessions(run->state.sessions);
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].id, two);
}

TEST_F(RecordFixture, ASessionFoundAgainStillKnowsItsServer) {
  adopt_recorded_sessions(state.sessions, recorder());
  answer({{"default", {{"wait", true}}}});
  const auto far =
      call("launch_scrcpy", {{"serial", "R58M"}, {"args", Argv{}}, {"title", "t"}, {"server", "10.0.0.2:5037"}});
  ASSERT_TRUE(far.has_value()) << far.error();
  launch("R58M");
  const auto entries = recorded();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0]["server"], "10.0.0.2:5037");
  EXPECT_EQ(entries[1]["server"], "");

  auto run = next_run();
  const auto listed = list_sessions(run->state.sessions);
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0].server, "10.0.0.2:5037");
  EXPECT_TRUE(listed[0].adopted);
  EXPECT_EQ(listed[1].server, "");
  // A record written before servers were kept holds the local server's sessions.
  const auto old = parse_session_record(nlohmann::json{{"sessions", {entry_json(3, 42, 7, "/x/scrcpy")}}}.dump());
  ASSERT_EQ(old.size(), 1u);
  EXPECT_EQ(old[0].session.server, "");
  auto damaged = entry_json(3, 42, 7, "/x/scrcpy");
  damaged["server"] = 5;
  EXPECT_TRUE(parse_session_record(nlohmann::json{{"sessions", {damaged}}}.dump()).empty());
}

TEST_F(RecordFixture, AnAdoptedSessionThatEndsByItselfIsMarkedAndDropped) {
  adopt_recorded_sessions(state.sessions, recorder());
  answer({{"default", {{"wait", true}}}});
  launch();
  const auto pid = sessions()[0].pid;
  auto run = next_run();
  ASSERT_TRUE(list_sessions(run->state.sessions)[0].running);
  end_process(pid);
  EXPECT_TRUE(eventually([&] { return !list_sessions(run->state.sessions)[0].running; }))
      << "the end of the adopted session's process was not noticed";
  EXPECT_TRUE(eventually([&] { return recorded().empty(); })) << "the record still holds the ended session";
}

TEST_F(RecordFixture, EndedAndRecycledProcessesAreNeverAdopted) {
  answer({{"default", {{"wait", true}}}});
  launch();
  const auto live = sessions()[0].pid;
  const auto identity = platform::process_identity(live);
  ASSERT_TRUE(identity);
  launch();
  const auto ended = sessions()[1].pid;
  const auto ended_identity = platform::process_identity(ended);
  ASSERT_TRUE(ended_identity);
  ASSERT_TRUE(stop_session(state.sessions, 2));
  ASSERT_TRUE(wait_exit(2));

  // The same id, but not the same process: it started at another time, or
  // runs another program. Both stand for an id that passed to a newcomer.
  fs::create_directories(record_file.parent_path());
  write_text(record_file, nlohmann::json{{"sessions",
                                          {entry_json(3, live, identity->start_time + 1, identity->program),
                                           entry_json(4, live, identity->start_time, identity->program + "-other"),
                                           entry_json(7, ended, ended_identity->start_time, ended_identity->program)}}}
                              .dump());
  auto run = next_run();
  EXPECT_TRUE(list_sessions(run->state.sessions).empty());
  EXPECT_TRUE(recorded().empty()) << "what was not adopted stays in the record";
  EXPECT_EQ(run->state.sessions.next_id(), 8u);
  // Nobody signalled the live process on the way.
  EXPECT_TRUE(alive(live));

  // Nor does a stop reach a process that took over a recorded id.
  SessionEntry stranger{.record = {.id = 9, .pid = live},
                        .identity = platform::ProcessIdentity{identity->start_time + 1, identity->program}};
  ASSERT_TRUE(stop_adopted(stranger, std::chrono::milliseconds(10)));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_TRUE(alive(live)) << "a process with a recorded id but another start time was signalled";
}

// SOUND stands for a sound entry of a live session; `kept` says whether the
// run adopts it.
struct DamagedCase {
  const char* name;
  std::string text;
  bool kept;
};

class DamagedRecord : public RecordFixture, public ::testing::WithParamInterface<DamagedCase> {};

// A record that is not sound is ignored as a whole or entry by entry; what
// it cannot spoil: the sound entry beside it, and the record the run writes.
TEST_P(DamagedRecord, IsIgnoredAndNothingElseLost) {
  answer({{"default", {{"wait", true}}}});
  adopt_recorded_sessions(state.sessions, recorder());
  launch("R58M", {}, "Pixel 7");
  const auto sound = recorded()[0];
  std::string text = GetParam().text;
  for (auto at = text.find("SOUND"); at != std::string::npos; at = text.find("SOUND"))
    text.replace(at, 5, sound.dump());
  write_text(record_file, text);

  auto run = next_run();
  const auto listed = list_sessions(run->state.sessions);
  ASSERT_EQ(listed.size(), GetParam().kept ? 1u : 0u);
  if (GetParam().kept) {
    EXPECT_EQ(listed[0].title, "Pixel 7");
  }
  // Launches of the new run are recorded as usual, over the damaged file.
  const auto id = launch();
  EXPECT_TRUE(std::ranges::any_of(recorded(), [&](const auto& e) { return e["id"] == id; }));
}

INSTANTIATE_TEST_SUITE_P(
    Table, DamagedRecord,
    ::testing::Values(DamagedCase{"NotJson", "{\"sessions\": [SOUND", false}, DamagedCase{"Empty", "", false},
                      DamagedCase{"ByteOrderMark", "\xEF\xBB\xBF{\"sessions\": [SOUND]}", false},
                      DamagedCase{"NotAnObject", "[SOUND]", false},
                      DamagedCase{"SessionsNotAList", "{\"sessions\": SOUND}", false},
                      DamagedCase{"MissingField",
                                  R"({"sessions": [{"id": 5, "pid": 1, "serial": "", "title": ""}, SOUND]})", true},
                      DamagedCase{"WrongTypes", R"({"sessions": [{"id": "5", "serial": "", "title": "", "args": [],
                        "program": "", "pid": 1, "start_time": 1, "image": ""}, SOUND]})",
                                  true},
                      DamagedCase{"NegativePid", R"({"sessions": [{"id": 5, "serial": "", "title": "", "args": [],
                        "program": "", "pid": -1, "start_time": 1, "image": ""}, SOUND]})",
                                  true},
                      DamagedCase{"PidBeyondRange", R"({"sessions": [{"id": 5, "serial": "", "title": "", "args": [],
                        "program": "", "pid": 4294967296, "start_time": 1, "image": ""}, SOUND]})",
                                  true},
                      DamagedCase{"ArgumentNotText", R"({"sessions": [{"id": 5, "serial": "", "title": "", "args": [1],
                        "program": "", "pid": 1, "start_time": 1, "image": ""}, SOUND]})",
                                  true},
                      DamagedCase{"SameIdTwice", "{\"sessions\": [SOUND, SOUND]}", true}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(RecordFixture, AnOversizedRecordIsNotRead) {
  answer({{"default", {{"wait", true}}}});
  adopt_recorded_sessions(state.sessions, recorder());
  launch();
  auto text = read_text(record_file);
  text += std::string(kMaxSessionRecordBytes, ' ');
  write_text(record_file, text);
  EXPECT_TRUE(list_sessions(next_run()->state.sessions).empty());
}

}  // namespace
}  // namespace kx::test
