#pragma once
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/ptypair.h"

namespace qtx::test {

// The far end of a pseudo-terminal, played from a script on its own thread. Steps run in
// the order they are added, as soon as they are added; every byte that arrives is kept,
// whatever step is running, so a test can check the exact bytes on the wire. A failed
// expectation is recorded in Failures() and drops the rest of the script.
class CScriptedPeer {
public:
    explicit CScriptedPeer(CPtyPair& pty, std::uint32_t expectTimeoutMs = 2000);
    ~CScriptedPeer();
    CScriptedPeer(const CScriptedPeer&) = delete;
    CScriptedPeer& operator=(const CScriptedPeer&) = delete;

    // The next bytes to arrive must be exactly these.
    CScriptedPeer& Expect(std::string bytes);
    // Whatever arrives up to and including the next CR.
    CScriptedPeer& ExpectLine();
    CScriptedPeer& Send(std::string bytes, std::uint32_t delayMs = 0);
    CScriptedPeer& SendInPieces(std::string bytes, std::size_t pieceSize, std::uint32_t gapMs);
    CScriptedPeer& Silence(std::uint32_t ms);
    // Closes the master: the line looks unplugged to the other end.
    CScriptedPeer& HangUp();

    // True when every step added so far has run.
    bool WaitIdle(std::uint32_t ms = 5000);
    std::string Received() const;
    std::vector<std::string> Failures() const;

private:
    enum class Action { Expect, ExpectLine, Send, Silence, HangUp };
    struct Step {
        Action action;
        std::string bytes;
        std::uint32_t delayMs = 0;
    };

    CScriptedPeer& Add(Step step);
    void Run();
    void Execute(const Step& step);
    void AwaitReceived(std::size_t count, bool toLineEnd);
    bool WriteAll(const std::string& bytes);
    // Moves bytes in and out for up to ms; false when the peer is stopping.
    bool Pump(std::uint32_t ms, const std::string* output = nullptr,
              std::size_t* written = nullptr);
    void Fail(std::string what);

    CPtyPair& pty;
    const std::uint32_t expectTimeoutMs;
    int wakeFd = -1;
    bool masterUsable = true;
    std::size_t consumed = 0; // received bytes already matched by expectations

    mutable std::mutex mutex;
    std::condition_variable idle;
    std::deque<Step> steps;
    bool busy = false;
    bool stopping = false;
    bool failed = false;
    std::string received;
    std::vector<std::string> failures;
    std::thread thread;
};

} // namespace qtx::test
