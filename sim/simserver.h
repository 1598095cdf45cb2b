#pragma once
#include "sim/simbox.h"
#include "sim/wirerecord.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace qtx::sim {

struct CServerOptions {
    bool pace = false;  // both directions at the box's line rate
    bool once = false;  // stop when the host has closed the line after opening it
    std::string record; // file the line's bytes are appended to (CWireRecord); empty: none
};

// Serves one box on a pseudo-terminal: the host opens SlavePath() like a serial port.
// Waiting costs no CPU: the loop sleeps in poll() until bytes, a due answer, a box timer or
// a stop request. Use it from a test with Open, Start, Access and Stop; the program uses
// Run on its main thread.
class CSimServer {
public:
    explicit CSimServer(CBoxConfig config, CServerOptions options = {});
    ~CSimServer();
    CSimServer(const CSimServer&) = delete;
    CSimServer& operator=(const CSimServer&) = delete;

    // Checks the configuration, creates the pty. After a hang-up (Join first) it opens a new
    // pty for the same box: the host reopens the port at the new SlavePath().
    bool Open(std::string& error);
    const std::string& SlavePath() const { return slavePath; }
    bool Start(); // Run on a thread of its own
    void Run();   // serves until Stop, the host's hang-up (once) or a hang-up fault
    void Stop();  // thread-safe; Run returns soon after
    void Join();
    int StopFd() const { return stopPipe[1]; } // a byte written here stops Run (signal-safe)

    // The box under the server's lock, from construction on:
    // server.Access([](CSimBox& box) { ... }).
    template <class F> auto Access(F f) {
        std::lock_guard<std::mutex> lock(mutex);
        return f(*box);
    }
    bool HungUp() const { return hungUp; } // the box closed the line (hang-up fault)
    std::uint64_t BytesSent() const { return bytesSent; }
    // Why the record could not be written in full; empty when it was (read after Run).
    const std::string& RecordError() const { return record.WriteError(); }

private:
    void ReleaseDue(std::int64_t now);
    std::string AsHostHears(const std::string& bytes, const std::deque<COutput>& following) const;
    bool WriteWire(); // false when the line is gone
    void FeedInput(const std::uint8_t* data, std::size_t count, std::int64_t readAt);
    void CloseMaster();
    void ForgetLine(); // descriptors and loop state of the last line
    bool HostEvents(); // opens and closes of the slave; false when the host is gone (once)

    CBoxConfig config;
    CServerOptions options;
    std::unique_ptr<CSimBox> box;
    std::mutex mutex;
    std::thread thread;
    int masterFd = -1;
    int ownSlaveFd = -1; // keeps the pty usable between the host's opens
    int inotifyFd = -1;  // tells the host's opens and closes of the slave
    int stopPipe[2] = {-1, -1};
    std::string slavePath;
    CWireRecord record; // server thread only, once Run has started
    std::atomic<bool> stopRequested{false};
    std::atomic<bool> hungUp{false};
    std::atomic<std::uint64_t> bytesSent{0};
    // loop state (server thread only)
    std::string wire; // bytes released for the line, faults applied
    bool hangUpPending = false;
    bool writeBlocked = false; // the host does not take bytes: wait for POLLOUT
    std::uint64_t bytesReleased = 0;
    CLineSettings line;
    std::int64_t txFree = 0, rxFree = 0; // when the line is free again (pacing)
    std::int64_t wireSince = 0;          // when the bytes now on the wire became due
    int hostOpens = 0;
    bool hostSeen = false;
};

// Monotonic clock in nanoseconds, the time base of the box.
std::int64_t MonotonicNow();

} // namespace qtx::sim
