// Stations of emulated boxes against one qtxrun: frames, logs, records, events, signals, bad input.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <set>
#include <sys/resource.h>

#include "runner/station.h"
#include "runnertest.h"
#include "support/ser2net.h"

namespace qtx::test {
namespace {

using nlohmann::json;

// The digest as the system's own tool computes it.
std::string Sha256Sum(const std::filesystem::path& file) {
    std::FILE* pipe = ::popen(("sha256sum '" + file.string() + "'").c_str(), "r");
    char text[65] = {};
    const bool read = pipe && std::fread(text, 1, 64, pipe) == 64;
    if (pipe)
        ::pclose(pipe);
    return read ? text : "";
}

// Every line of a JSON Lines file, each parsed; a line that does not parse fails the test.
std::vector<json> JsonLines(const std::string& text) {
    std::vector<json> objects;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        json object = json::parse(text.substr(start, end - start), nullptr, false);
        EXPECT_TRUE(object.is_object()) << text.substr(start, end - start);
        objects.push_back(std::move(object));
    }
    EXPECT_EQ(start, text.size()) << "a last line without its line end";
    return objects;
}

// A station of emulated boxes, each reached by the path of its link, run by one qtxrun.
class Station : public Qtxrun {
protected:
    static constexpr const char* kScript = "TIMEOFF\n"
                                           "L, part.hex, 0\n"
                                           "B, 800, 8FF\n"
                                           "P, 800, 8FF\n"
                                           "V, 800, 8FF\n";

    // Everything the host sent to a box, in order: frames and stream lines.
    static std::string Sent(const CBox& box) {
        std::ifstream in(box.record);
        std::string sent;
        for (std::string line; std::getline(in, line);)
            if (const std::size_t arrow = line.find(" > "); arrow != std::string::npos)
                sent += line.substr(arrow + 3);
        return sent;
    }
    static constexpr std::size_t kScriptLines = 6; // the empty line after the last counts

    Station() {
        std::string file;
        for (unsigned record = 0; record < 64; ++record)
            file += ":" +
                    WithChecksum("10" + Hex(0x1000 + 16 * record, 4) + "00" + std::string(30, '0') +
                                 Hex(record, 2)) +
                    "\r\n";
        file += ":00000001FF\r\n";
        hex = dir.Write("part.hex", file);
    }

    // Boxes named after the seats of a line; faults[i]: qtxsim options of box i.
    void AddBoxes(std::size_t count,
                  const std::map<std::size_t, std::vector<std::string>>& faults = {}) {
        for (std::size_t i = 0; i < count; ++i) {
            const std::string name = "seat" + std::to_string(boxes.size() + 1);
            const auto fault = faults.find(i);
            boxes.push_back(std::make_unique<CBox>(
                dir, name, "kv310.sim",
                fault == faults.end() ? std::vector<std::string>{} : fault->second));
            stationFile += boxes.back()->link.string() + " " + name + "   # seat " +
                           std::to_string(i + 1) + "\n";
        }
    }
    // Runs in the test's folder, so that the script's relative file name and the default
    // log names land there.
    CProcess StartStation(std::vector<std::string> arguments,
                          const std::string& input = "/dev/null") {
        dir.Write("station.txt", "# the line's seats\n\n" + stationFile);
        arguments.insert(arguments.begin(), {"--station", (dir / "station.txt").string()});
        arguments.push_back(Script(kScript));
        const std::filesystem::path here = std::filesystem::current_path();
        std::filesystem::current_path(dir.Path());
        CProcess process = Start(std::move(arguments), input);
        std::filesystem::current_path(here);
        return process;
    }
    int RunStation(std::vector<std::string> arguments) {
        return StartStation(std::move(arguments)).Wait();
    }
    std::vector<json> Records() const { return JsonLines(dir.Read("records.jsonl")); }
    // The options of a single run on the first box, and of a station of every box (its file
    // written, its logs in the test's folder).
    std::vector<std::vector<std::string>> AloneAndAsAStation() {
        dir.Write("station.txt", stationFile);
        return {
            {"--port", boxes[0]->link.string()},
            {"--station", (dir / "station.txt").string(), "--log", (dir / "{box}.log").string()}};
    }

    std::filesystem::path hex;
    std::vector<std::unique_ptr<CBox>> boxes;
    std::string stationFile;
};

TEST_F(Station, FourBoxesRunTheScriptAsASingleRunDoes) {
    CBox single(dir, "single", "kv310.sim");
    const std::filesystem::path here = std::filesystem::current_path();
    std::filesystem::current_path(dir.Path());
    // the station's --record verifies its transfers: the single run is asked to as well
    EXPECT_EQ(Run({"--verify-transfers", "--port", single.link.string(), Script(kScript)}), 0)
        << Err();
    std::filesystem::current_path(here);
    const std::string sent = Sent(single);
    ASSERT_EQ(std::count(sent.begin(), sent.end(), ':'), 65) << "64 records and the end record";
    EXPECT_NE(sent.find("<CR><CR>" + Listed(0x20, "000000"
                                                  "0001FF")),
              std::string::npos)
        << "the Check Sum of the cells the file's 64 records filled, after its end record";

    AddBoxes(4);
    EXPECT_EQ(RunStation({"--record", (dir / "records.jsonl").string(), "--json",
                          (dir / "events.jsonl").string()}),
              0)
        << Err();
    EXPECT_EQ(Summary(), "qtxrun: OK: 4 of 4 boxes passed") << Err();
    for (const auto& box : boxes) {
        EXPECT_EQ(Sent(*box), sent) << box->link;
        const std::string log = dir.Read(box->link.filename().string() + ".log");
        EXPECT_NE(log.find("\r\n>V, 800, 8FF\r\n>Verify : 0.0 sec.\r\n"), std::string::npos) << log;
    }

    const std::vector<json> records = Records();
    ASSERT_EQ(records.size(), 4u);
    std::set<std::string> seats;
    for (const json& record : records) {
        seats.insert(record["box"].get<std::string>());
        EXPECT_EQ(record["verdict"], "PASS") << record;
        EXPECT_EQ(record["status"], 0);
        EXPECT_EQ(record["model"], "QTX-I");
        EXPECT_EQ(record["device"], "KV-310");
        ASSERT_EQ(record["files"].size(), 1u) << record;
        EXPECT_EQ(record["files"][0]["path"], hex.string());
        EXPECT_EQ(record["files"][0]["size"], std::filesystem::file_size(hex));
        EXPECT_EQ(record["files"][0]["sha256"], Sha256Sum(hex));
        EXPECT_EQ(record["lines"].size(), kScriptLines);
        EXPECT_EQ(record["checksums"].size(), 2u) << "Program's and Verify's\n" << record;
    }
    EXPECT_EQ(seats, (std::set<std::string>{"seat1", "seat2", "seat3", "seat4"}));

    // Each box's events in order, then the station's summary.
    const std::vector<json> events = JsonLines(dir.Read("events.jsonl"));
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back()["event"], "station");
    EXPECT_EQ(events.back()["status"], 0);
    EXPECT_EQ(events.back()["passed"], 4);
    for (const std::string& seat : seats) {
        std::vector<std::string> kinds;
        for (const json& event : events)
            if (event.value("box", "") == seat && event["event"] != "progress")
                kinds.push_back(event["event"]);
        ASSERT_EQ(kinds.size(), 2 + 2 * kScriptLines) << seat;
        EXPECT_EQ(kinds.front(), "start");
        EXPECT_EQ(kinds.back(), "end");
    }
}

// Boxes behind ser2net stand in a station beside local ones and get the same frames.
TEST_F(Station, TwoLocalBoxesAndTwoThroughSer2NetRunInOneStation) {
    if (!Ser2NetInstalled())
        GTEST_SKIP() << "ser2net is not installed (tools/packages installs it)";
    AddBoxes(2);
    std::vector<std::unique_ptr<CBox>> far;
    std::vector<std::unique_ptr<CSer2Net>> servers;
    for (int i = 1; i <= 2; ++i) {
        far.push_back(std::make_unique<CBox>(dir, "far" + std::to_string(i), "kv310.sim"));
        servers.push_back(std::make_unique<CSer2Net>(far.back()->link.string()));
        std::string error;
        ASSERT_TRUE(servers.back()->Start(error)) << error;
        stationFile += servers.back()->PortName() + " far" + std::to_string(i) + "\n";
    }
    EXPECT_EQ(RunStation({}), 0) << Err();
    EXPECT_EQ(Summary(), "qtxrun: OK: 4 of 4 boxes passed") << Err();
    const std::string sent = Sent(*boxes[0]);
    EXPECT_EQ(std::count(sent.begin(), sent.end(), ':'), 65) << sent;
    EXPECT_EQ(Sent(*boxes[1]), sent);
    for (const auto& box : far)
        EXPECT_EQ(Sent(*box), sent) << box->link;
    EXPECT_NE(dir.Read("far2.log").find(">Verify : 0.0 sec.\r\n"), std::string::npos);
}

TEST_F(Station, ABoxWithAFaultFailsAndTheOthersPass) {
    AddBoxes(4, {{2, {"--status", "10:0300"}}}); // Blank answers a defect
    EXPECT_EQ(RunStation({"--record", (dir / "records.jsonl").string()}), 1) << Err();
    EXPECT_EQ(Summary(), "qtxrun: FAILED: 3 of 4 boxes passed; seat3 FAIL (status 1)");
    EXPECT_NE(Err().find("qtxrun: seat3: line 3 B, 800, 8FF: FAILED\n"), std::string::npos)
        << Err();
    EXPECT_NE(Err().find("qtxrun: seat3: FAIL (status 1): 6 lines run, 1 failed (line 3)\n"),
              std::string::npos)
        << Err();
    for (const json& record : Records()) {
        const bool faulty = record["box"] == "seat3";
        EXPECT_EQ(record["verdict"], faulty ? "FAIL" : "PASS") << record;
        EXPECT_EQ(record["failed"], faulty ? json::array({3}) : json::array()) << record;
    }
}

// A box that hangs up mid-run fails with the port error of a pulled cable; the others end
// normally.
TEST_F(Station, ABoxThatDisappearsFailsAndNobodyHangs) {
    AddBoxes(3, {{0, {"--hang-up-after", "200"}}}); // gone once it has sent 200 bytes
    const int status = RunStation({"--record", (dir / "records.jsonl").string()});
    EXPECT_EQ(status, 1) << Err();
    EXPECT_NE(Summary().find("2 of 3 boxes passed; seat1 FAIL"), std::string::npos) << Err();
    for (const json& record : Records())
        if (record["box"] == "seat1") {
            EXPECT_EQ(record["verdict"], "FAIL") << record;
            EXPECT_EQ(record["lines"][3]["result"], "100200") << "a reception error\n" << record;
            EXPECT_NE(
                record["lines"][3]["report"].get<std::string>().find("Command is not executed."),
                std::string::npos)
                << record;
        }
}

// /dev/null is a character device but no serial port, and a box that answers no version:
// both end at their start, each saying why.
TEST_F(Station, ABoxThatCannotStartSaysWhyAndTheOthersGoOn) {
    AddBoxes(2, {{1, {"--status", "83:0300"}}});
    stationFile += "/dev/null nobox\n";
    EXPECT_EQ(RunStation({}), 3) << Err();
    EXPECT_EQ(Summary(),
              "qtxrun: FAILED: 1 of 3 boxes passed; seat2 FAIL (status 3), nobox FAIL (status 3)");
    EXPECT_NE(Err().find("qtxrun: seat2: FAIL (status 3): the start failed: Communication error "
                         "occurred.\n"),
              std::string::npos)
        << Err();
    EXPECT_NE(Err().find("qtxrun: nobox: FAIL (status 3): the port COM1 (/dev/null) cannot be "
                         "opened: "),
              std::string::npos)
        << Err();
    EXPECT_NE(Err().find("qtxrun: seat1: PASS (status 0)\n"), std::string::npos) << Err();
}

// The system can refuse to start a box's process. Here its command line, longer than the
// station's own by the box's long name, no longer fits beside an environment made just big
// enough: that box fails to start, and the others run to their end and get their records.
TEST_F(Station, ABoxWhoseProcessCannotBeStartedFailsAndTheOthersGoOn) {
    AddBoxes(1);
    boxes.push_back(std::make_unique<CBox>(dir, "long", "kv310.sim"));
    std::filesystem::path deep = dir.Path();
    for (int i = 0; i < 15; ++i)
        deep /= std::string(200, 'd');
    std::filesystem::create_directories(deep);
    const std::string longPort = (deep / "box").string(); // a link 3000 characters long
    std::filesystem::create_symlink(boxes.back()->link, longPort);
    stationFile += longPort + " long\n";
    dir.Write("station.txt", stationFile);
    const std::string pattern = (dir / "{box}.log").string();
    const std::string script = Script("TIMEOFF\n");

    // What execve counts: the program's name, every argument and variable with its end, and
    // a pointer to each; the limit is a quarter of the stack's, from 128 KiB to 6 MiB.
    rlimit stack{};
    ASSERT_EQ(getrlimit(RLIMIT_STACK, &stack), 0);
    const std::size_t limit = std::clamp<std::size_t>(
        stack.rlim_cur == RLIM_INFINITY ? SIZE_MAX : stack.rlim_cur / 4, 128u << 10, 6u << 20);
    const std::string program = std::filesystem::canonical(QTXRUN_PATH).string();
    const std::vector<std::string> arguments{program,
                                             "--station-box",
                                             "long",
                                             "--port",
                                             longPort,
                                             "--log",
                                             ExpandLogPattern(pattern, "long", 1, ""),
                                             "--json",
                                             "/dev/fd/3",
                                             "--verify-transfers", // as --record asks
                                             "--",
                                             script};
    std::map<std::string, std::string> variables{{"QTX_COM1", (dir / "com1").string()},
                                                 {"QTX_PROGRAM_DIR", QTX_DATA_DIR},
                                                 {"XDG_CONFIG_HOME", configHome.Path().string()}};
    std::size_t size = program.size() + 1;
    for (const std::string& argument : arguments)
        size += argument.size() + 1 + sizeof(char*);
    for (char** e = environ; *e; ++e)
        if (const std::string entry = *e; !variables.contains(entry.substr(0, entry.find('='))))
            size += entry.size() + 1 + sizeof(char*);
    for (const auto& [name, value] : variables)
        size += name.size() + value.size() + 2 + sizeof(char*);
    // over the limit by half the long port's length, so the short one's still fits
    const std::size_t wanted = limit + longPort.size() / 2;
    for (std::size_t n = 0; size < wanted; ++n) {
        const std::string name = "QTX_TEST_PAD" + std::to_string(n);
        const std::size_t room = wanted - size;
        const std::size_t overhead = name.size() + 2 + sizeof(char*);
        const std::size_t length =
            std::min<std::size_t>(100000, room > overhead ? room - overhead : 0);
        variables.emplace(name, std::string(length, 'x'));
        size += overhead + length;
    }

    CProcess run = Start({"--station", (dir / "station.txt").string(), "--log", pattern, "--record",
                          (dir / "records.jsonl").string(), script},
                         "/dev/null", variables);
    EXPECT_EQ(run.Wait(), 3) << Err();
    EXPECT_NE(Err().find("qtxrun: long: FAIL (status 3): cannot start: Argument list too long\n"),
              std::string::npos)
        << Err();
    EXPECT_NE(Err().find("qtxrun: seat1: PASS (status 0)\n"), std::string::npos) << Err();
    std::map<std::string, std::string> verdicts;
    for (const json& record : Records()) {
        verdicts[record.value("box", "")] = record.value("verdict", "");
        EXPECT_EQ(record.value("port", ""),
                  record["box"] == "long" ? longPort : boxes[0]->link.string())
            << record;
    }
    EXPECT_EQ(verdicts, (std::map<std::string, std::string>{{"seat1", "PASS"}, {"long", "FAIL"}}));
}

// Without the programmer maker's files no box opens its port, yet each row and record
// names the port and the message the folder searched.
TEST_F(Station, WithoutTheMakersFilesEveryStartFailsAndStillNamesItsPort) {
    AddBoxes(2);
    dir.Write("station.txt", stationFile);
    const CTempDir empty;
    EXPECT_EQ(
        Run({"--station", (dir / "station.txt").string(), "--log", (dir / "{box}.log").string(),
             "--record", (dir / "records.jsonl").string(), Script("TIMEOFF\n")},
            "/dev/null", {{"QTX_PROGRAM_DIR", empty.Path().string()}}),
        3)
        << Err();
    const std::vector<json> records = Records();
    ASSERT_EQ(records.size(), 2u);
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        // records come in the order the boxes end
        const auto record = std::find_if(records.begin(), records.end(), [&](const json& r) {
            return r["port"] == boxes[i]->link.string();
        });
        ASSERT_NE(record, records.end()) << boxes[i]->link;
        EXPECT_NE((*record)["messages"][0].get<std::string>().find("The program folder is " +
                                                                   empty.Path().string()),
                  std::string::npos)
            << *record;
        EXPECT_TRUE(boxes[i]->Requests().empty()) << boxes[i]->link;
    }
}

// A record that cannot be written after the start: the boxes go on, status 5, and the
// summary names the file and why.
TEST_F(Station, AFailingRecordFileGivesFiveAndIsNamed) {
    AddBoxes(2);
    EXPECT_EQ(RunStation({"--record", "/dev/full"}), 5) << Err();
    EXPECT_NE(Err().find("qtxrun: OK: 2 of 2 boxes passed\n"), std::string::npos) << Err();
    EXPECT_EQ(Summary(),
              "qtxrun: the file /dev/full could not be written: No space left on device");
}

TEST_F(Station, SigtermDuringTheDownloadsStopsEveryBoxAndSetsItBackTo9600) {
    AddBoxes(4, {{0, {"--delay", "90:1000"}},
                 {1, {"--delay", "90:1000"}},
                 {2, {"--delay", "90:1000"}},
                 {3, {"--delay", "90:1000"}}});
    CProcess run = StartStation({"--record", (dir / "records.jsonl").string()});
    ASSERT_TRUE(Eventually([&] {
        return std::all_of(boxes.begin(), boxes.end(), [](const auto& box) {
            std::ifstream in(box->record);
            return std::string(std::istreambuf_iterator<char>(in), {}).find("> $0490") !=
                   std::string::npos;
        });
    })) << Err();
    kill(run.pid, SIGTERM);
    EXPECT_EQ(run.Wait(), 4) << Err();
    EXPECT_EQ(Summary().rfind("qtxrun: STOPPED: 0 of 4 boxes passed", 0), 0u) << Err();
    for (const auto& box : boxes) {
        const std::vector<std::string> requests = box->Requests();
        ASSERT_GE(requests.size(), 2u);
        EXPECT_EQ(requests[requests.size() - 2], Listed(0x82)) << "the stream's Stop";
        EXPECT_EQ(requests.back(), Listed(0x31, "01020002")) << box->link;
    }
    const std::vector<json> records = Records();
    ASSERT_EQ(records.size(), 4u);
    for (const json& record : records) {
        EXPECT_EQ(record["verdict"], "STOPPED") << record;
        EXPECT_EQ(record["reason"], "SIGTERM");
    }
}

// A signal while the box is still being identified stops the run: STOPPED with 4, not a
// failed start, alone and in a station.
TEST_F(Station, ASignalDuringTheStartStopsWithFour) {
    AddBoxes(1, {{0, {"--delay", "83:300"}}}); // the Version answer comes late
    const std::string records = (dir / "records.jsonl").string();
    for (const std::vector<std::string>& run : AloneAndAsAStation()) {
        std::filesystem::remove(records);
        const std::size_t before = boxes[0]->Requests().size();
        std::vector<std::string> arguments = run;
        arguments.insert(arguments.end(), {"--record", records, Script("TIMEOFF\n")});
        CProcess process = Start(arguments);
        ASSERT_TRUE(Eventually([&] { return boxes[0]->Requests().size() > before; })) << Err();
        kill(process.pid, SIGTERM);
        EXPECT_EQ(process.Wait(), 4) << Err();
        const std::vector<json> written = Records();
        ASSERT_EQ(written.size(), 1u) << Err();
        EXPECT_EQ(written[0]["verdict"], "STOPPED") << written[0];
        EXPECT_EQ(written[0]["reason"], "SIGTERM") << written[0];
    }
    EXPECT_NE(Err().find("qtxrun: seat1: STOPPED (status 4): SIGTERM\n"), std::string::npos)
        << Err();
}

// A station killed outright (kill -9, a closed terminal) leaves no box running on its own:
// each stops as on SIGTERM, its stream cancelled and its line back at 9600 bit/s.
TEST_F(Station, ABoxStopsWhenItsStationIsKilled) {
    AddBoxes(2, {{0, {"--delay", "90:1000"}}, {1, {"--delay", "90:1000"}}});
    CProcess run = StartStation({"--record", (dir / "records.jsonl").string()});
    const auto all = [&](const std::function<bool(const CBox&)>& condition) {
        return std::all_of(boxes.begin(), boxes.end(),
                           [&](const auto& box) { return condition(*box); });
    };
    ASSERT_TRUE(Eventually([&] {
        return all(
            [](const CBox& box) { return box.Bytes(" > ").find("$0490") != std::string::npos; });
    })) << Err();
    kill(run.pid, SIGKILL);
    EXPECT_EQ(run.Wait(), 128 + SIGKILL);
    EXPECT_TRUE(Eventually([&] {
        return all([](const CBox& box) {
            const std::vector<std::string> requests = box.Requests();
            return requests.size() >= 2 && requests[requests.size() - 2] == Listed(0x82) &&
                   requests.back() == Listed(0x31, "01020002");
        });
    })) << boxes[0]->Bytes(" > ");
}

// The parent writes the records: a box whose process is killed still gets one, and the
// records before it stay as they were.
TEST_F(Station, TheRecordSurvivesAKilledBox) {
    const std::string earlier = "{\"box\":\"seat9\",\"verdict\":\"PASS\"}\n";
    dir.Write("records.jsonl", earlier);
    // seat1's download fails, then its Blank is under way when its process is killed
    AddBoxes(2, {{0, {"--status", "90:0300", "--delay", "10:1000"}}});
    CProcess run = StartStation(
        {"--record", (dir / "records.jsonl").string(), "--json", (dir / "events.jsonl").string()});
    ASSERT_TRUE(Eventually([&] {
        return Err().find("qtxrun: seat1: line 2 L, part.hex, 0: FAILED\n") != std::string::npos;
    })) << Err();
    // the child that runs seat1: the one whose command line names its link
    pid_t child = -1;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        std::ifstream in(entry.path() / "cmdline");
        std::string line(std::istreambuf_iterator<char>(in), {});
        if (line.find("--station-box") != std::string::npos &&
            line.find(boxes[0]->link.string()) != std::string::npos)
            child = std::stoi(entry.path().filename().string());
    }
    ASSERT_GT(child, 0);
    kill(child, SIGKILL);
    EXPECT_EQ(run.Wait(), 4) << Err();
    const std::string text = dir.Read("records.jsonl");
    EXPECT_EQ(text.rfind(earlier, 0), 0u) << text;
    const std::vector<json> records = JsonLines(text);
    ASSERT_EQ(records.size(), 3u);
    for (const json& record : records)
        if (record["box"] == "seat1") {
            EXPECT_EQ(record["verdict"], "STOPPED");
            EXPECT_EQ(record["reason"], "the box's run was ended by signal 9 (Killed)");
            EXPECT_EQ(record["failed"], json::array({2})) << record;
            EXPECT_EQ(record["lines"].size(), 2u) << record;
        } else if (record["box"] == "seat2") {
            EXPECT_EQ(record["verdict"], "PASS");
        }
    // the end the parent gives the killed box has every field of a box's own
    const std::vector<json> events = JsonLines(dir.Read("events.jsonl"));
    const auto end = std::find_if(events.begin(), events.end(), [](const json& event) {
        return event["event"] == "end" && event.value("box", "") == "seat1";
    });
    ASSERT_NE(end, events.end());
    EXPECT_EQ((*end)["lines"], 2) << *end;
    EXPECT_EQ((*end)["failed"], json::array({2})) << *end;
}

// An earlier run cut off within its record (a power cut, a full disk) left the file without
// its last line end; the records after it are whole lines of their own, by a single run and
// by a station alike.
TEST_F(Station, RecordsAfterACutLineAreLinesOfTheirOwn) {
    const std::string intact = "{\"box\":\"seat9\",\"verdict\":\"PASS\"}\n";
    const std::string cut = "{\"box\":\"seat8\",\"checksums\":[{\"line\":4,";
    AddBoxes(2);
    const std::string records = (dir / "records.jsonl").string();
    for (const std::vector<std::string>& run : AloneAndAsAStation()) {
        dir.Write("records.jsonl", intact + cut);
        std::vector<std::string> arguments = run;
        arguments.insert(arguments.end(), {"--record", records, Script("TIMEOFF\n")});
        EXPECT_EQ(Run(arguments), 0) << Err();
        const std::string text = dir.Read("records.jsonl");
        ASSERT_EQ(text.rfind(intact + cut + "\n", 0), 0u) << text;
        const std::vector<json> appended = JsonLines(text.substr(intact.size() + cut.size() + 1));
        EXPECT_EQ(appended.size(), run[0] == "--port" ? 1u : 2u) << text;
        for (const json& record : appended)
            EXPECT_EQ(record["verdict"], "PASS") << record;
    }
}

TEST_F(Station, PauseWaitsForEveryBoxAndEnterGoesOnForAll) {
    AddBoxes(2);
    const std::filesystem::path keys = dir / "keys";
    ASSERT_EQ(mkfifo(keys.c_str(), 0600), 0);
    const int keyboard = open(keys.c_str(), O_RDWR);
    ASSERT_GE(keyboard, 0);
    dir.Write("station.txt", stationFile);
    CProcess run = Start({"--station", (dir / "station.txt").string(), "--log",
                          (dir / "{box}.log").string(), Script("TIMEOFF\nPAUSE\nB, 800, 8FF\n")},
                         keys.string());
    ASSERT_TRUE(Eventually([&] {
        const std::string err = Err();
        return err.find("qtxrun: PAUSE (seat1, seat2)") != std::string::npos ||
               err.find("qtxrun: PAUSE (seat2, seat1)") != std::string::npos;
    })) << Err();
    ASSERT_EQ(write(keyboard, "\n", 1), 1);
    EXPECT_EQ(run.Wait(), 0) << Err();
    close(keyboard);
    EXPECT_EQ(Summary(), "qtxrun: OK: 2 of 2 boxes passed");
}

// Answers from a pipe or a file are taken one line a PAUSE, also when several come in one
// piece before the PAUSE that takes them, in a station as in a single run.
TEST_F(Station, AnswersReadAheadWaitForTheirPause) {
    AddBoxes(1);
    // both PAUSEs go on; the second ends at a last line, without its end, that holds ESC
    for (const std::string input : {"\n\n", "\n\x1B"})
        for (const std::vector<std::string>& run : AloneAndAsAStation()) {
            std::vector<std::string> arguments = run;
            arguments.push_back(Script("PAUSE\nPAUSE\n"));
            EXPECT_EQ(Run(arguments, dir.Write("keys", input).string()), 0)
                << run[0] << " " << ::testing::PrintToString(input) << "\n"
                << Err();
        }
}

TEST_F(Station, BadStationsGiveTwoBeforeAnyBoxIsOpened) {
    AddBoxes(1);
    const std::string port = boxes[0]->link.string();
    std::filesystem::create_symlink(boxes[0]->link, dir / "alias");
    const std::string plain = dir.Write("plain", "").string();
    std::filesystem::create_symlink(dir / "loop", dir / "loop");
    const std::string longName = (dir / (std::string(300, 'x') + "-{box}.log")).string();
    const std::string station = (dir / "station.txt").string();
    struct Case {
        std::string stationFile;
        std::vector<std::string> options;
        std::string error;
    };
    const std::vector<Case> cases = {
        {port + " a b\n", {}, station + " line 1: not a line \"PORT [NAME]\""},
        {"# seats\n" + port + " a\n" + (dir / "alias").string() + " b\n",
         {},
         station + " line 3: " + (dir / "alias").string() + " is the device of " + station +
             " line 2 (" + std::filesystem::canonical(port).string() + ")"},
        {plain + "\n", {}, station + " line 1: " + plain + " is not a character device"},
        {(dir / "gone").string() + "\n",
         {},
         station + " line 1: " + (dir / "gone").string() + ": No such file or directory"},
        {port + " a/b\n",
         {},
         station + " line 1: the box name a/b may hold letters, digits, '.', '_' and '-' only, "
                   "not first a '.'"},
        {port + " a\n",
         {"--box", port},
         station + " line 1: " + port + " is the device of --box " + port + " (" +
             std::filesystem::canonical(port).string() + ")"},
        {"\n", {}, station + ": no box in the station"},
        {"# seats\n" + std::string(5000, 'x') + "\n",
         {},
         station + " line 2: longer than 4096 bytes"},
        {port + " a\n",
         {"--record", (dir / "no-folder" / "r").string()},
         "Error: " + (dir / "no-folder" / "r").string() + ": No such file or directory"},
        {port + " a\n",
         {"--log", (dir / "plain" / "{box}.log").string()},
         "Error: " + plain + ": Not a directory"},
        {port + " a\n",
         {"--json", dir.Path().string()},
         "Error: " + dir.Path().string() + ": Is a directory"},
        {port + " a\n",
         {"--log", (dir / "loop" / "{box}.log").string()},
         "Error: " + (dir / "loop" / "a.log").string() + ": Too many levels of symbolic links"},
        {port + " a\n",
         {"--log", longName},
         "Error: " + ExpandLogPattern(longName, "a", 1, "") + ": File name too long"},
    };
    for (const Case& c : cases) {
        dir.Write("station.txt", c.stationFile);
        std::vector<std::string> arguments = c.options;
        arguments.insert(arguments.end(), {"--station", station, Script("B, 800, 8FF\n")});
        EXPECT_EQ(Run(arguments), 2) << c.error;
        EXPECT_EQ(Err(), "qtxrun: " + c.error + "\n");
    }
    AddBoxes(1);
    EXPECT_EQ(
        Run({"--box", port, "--box", boxes[1]->link.string(), "--log", "one.log", Script("B\n")}),
        2);
    EXPECT_EQ(Err(),
              "qtxrun: --log needs {box} in a station, so that every box has a log of its own\n");
    for (const auto& box : boxes)
        EXPECT_TRUE(box->Requests().empty()) << box->link;
}

TEST_F(Station, EveryRunGetsLogsOfItsOwn) {
    AddBoxes(2);
    dir.Write("station.txt", stationFile);
    const std::string pattern = (dir / "logs" / "{box}-{n}.log").string(); // a folder made
    for (int run = 0; run < 2; ++run)
        EXPECT_EQ(Run({"--station", (dir / "station.txt").string(), "--log", pattern, "-q",
                       Script("TIMEOFF\n")}),
                  0)
            << Err();
    EXPECT_EQ(Err(), "qtxrun: OK: 2 of 2 boxes passed\n") << "-q: the summary only";
    for (const char* log :
         {"logs/seat1-1.log", "logs/seat2-1.log", "logs/seat1-2.log", "logs/seat2-2.log"})
        EXPECT_NE(dir.Read(log).find(">TIMEOFF\r\n"), std::string::npos) << log;
}

TEST_F(Station, EventsOnStandardOutputLeaveTheLogsToTheirFiles) {
    AddBoxes(2);
    dir.Write("station.txt", stationFile);
    EXPECT_EQ(Run({"--station", (dir / "station.txt").string(), "--json", "-", "--log",
                   (dir / "{box}.log").string(), Script("TIMEOFF\n")}),
              0)
        << Err();
    const std::vector<json> events = JsonLines(Out());
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.front()["event"], "start");
    EXPECT_EQ(events.back()["event"], "station");
    EXPECT_EQ(events.back()["passed"], 2);
    for (const char* log : {"seat1.log", "seat2.log"})
        EXPECT_NE(dir.Read(log).find(">TIMEOFF\r\n"), std::string::npos) << log;
}

TEST(StationLogs, PatternsTakeTheBoxTheRunAndTheDate) {
    EXPECT_EQ(ExpandLogPattern("logs/{date}/{box}-{n}.log", "left", 7, "2027-01-04"),
              "logs/2027-01-04/left-7.log");
    EXPECT_EQ(ExpandLogPattern("{box}{box}{x}", "a", 1, "d"), "aa{x}");
}

} // namespace
} // namespace qtx::test
