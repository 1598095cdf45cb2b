// qtxsim's command line and the cell images it loads and writes.
#include "sim/options.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <set>

namespace qtx::sim {

namespace {

// Command codes and status words are hexadecimal, with or without "0x".
bool ParseHexWord(std::string text, std::uint32_t limit, std::uint32_t& value) {
    // A bare "0x" is too short to be stripped and then fails, because 'x' is not a hex digit.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        text = text.substr(2);
    // The test for empty text is needed because ReadHex succeeds on zero digits. Four digits at
    // most keep the value within 16 bits; `limit` narrows it further, to 0xFF for command codes.
    return !text.empty() && text.size() <= 4 && ReadHex(text, 0, text.size(), value) &&
           value <= limit;
}

bool ParsePair(const std::string& text, std::uint32_t& command, std::uint32_t& value,
               bool valueIsHex) {
    // Splits at the first colon. The command is hexadecimal in either case, but the second part
    // follows `valueIsHex`: in "83:0100" it is the status word 0x0100, in "83:250" it is the
    // decimal number 250.
    std::size_t colon = text.find(':');
    if (colon == std::string::npos || !ParseHexWord(text.substr(0, colon), 0xFF, command))
        return false;
    std::string second = text.substr(colon + 1);
    return valueIsHex ? ParseHexWord(second, 0xFFFF, value) : ParseNumber(second, value);
}

bool ParseImage(const std::string& text, CImageOption& image) {
    std::size_t at = text.rfind('@');
    image.path = text.substr(0, at);
    if (at != std::string::npos) {
        std::uint32_t address = 0;
        if (!ParseNumber(text.substr(at + 1), address))
            return false;
        image.address = address;
    }
    return !image.path.empty();
}

} // namespace

// The option names, limits and defaults in this text are plain words, not derived from the table
// in ParseProgramOptions, so a change to either must be carried over by hand. Everything inside
// the raw string is printed as it stands, including line breaks and indentation.
std::string UsageText() {
    return R"(Usage: qtxsim [options]
An emulated QTX-I / QTX-1M programmer box on a pseudo-terminal. The first line printed is
the slave device path; point the host at it (e.g. QTX_COM1=PATH). Runs until SIGTERM or
SIGINT, or with --once until the host closes the line.

Numbers are decimal, or hexadecimal with 0x. Command codes (CC) and status words (SSSS)
are always hexadecimal.

Box:
  --model QTX-I|QTX-1M     programmer model (default QTX-I, or what the version names)
  --version TEXT           firmware version, D.D or D.XX.YY (default: the shipped firmware)
  --kind S|P               firmware kind (default: what the MCU unit needs)
  --unit N                 MCU unit number (default: the first device file's, else 0x12)
  --ram-size N             RAM buffer size in 16-bit cells (default 0x80000 / 0x100000)
  --device FILE            device description (key=value, see sim/README.md); repeat for
                           several devices of the unit, MCU Set picks by device number
Line and timing:
  --link PATH              make PATH a symbolic link to the slave device (removed at exit)
  --baud N                 the speed the box runs at, as an earlier host left it (9600,
                           19200, 38400, 57600, 115200 or 230400; default 9600)
  --once                   exit when the host closes the line it had opened
  --pace                   send and take bytes at the current line rate (11 bits at 8N2)
  --reset-time MS          silence after Firm Reset and after the restart (default 3000)
  --restart-delay MS       from the answer to the Checksum that follows Firm Rewrite
                           to the restart (default 2000)
  --record FILE            append every byte received and sent to FILE as it goes, one
                           text line per piece: "12.345 > $00837D<CR>" (milliseconds
                           since start, > host to box, < box to host, bytes other than
                           printable ASCII as <CR> <LF> <ACK> <SUB> or <xx>)
Images (raw little-endian 16-bit cells):
  --load-flash FILE[@ADDR] load target flash at ADDR (default: the flash start)
  --load-ram FILE[@INDEX]  load RAM cells at INDEX (default 0)
  --save-flash FILE        save the target flash store at exit
  --save-ram FILE          save the whole RAM at exit
Faults:
  --drop-every N           lose every Nth byte the box sends
  --corrupt-checksum CC    answer command CC with a wrong frame checksum
  --delay CC:MS            answer command CC MS milliseconds late
  --mute CC                never answer command CC (the request is ignored)
  --status CC:SSSS         answer command CC with status SSSS (not carried out when
                           SSSS is 0100 or above)
  --hang-up-after N        hang up after sending N bytes
  -V, --program-version    print this program's version (--version is the emulated
                           box's firmware) and exit
  -h, --help               this text
)";
}

// Options that take a value are looked up in a table of handlers, each of which checks its text
// and stores the result; plain switches are handled directly in the loop. Parsing stops at the
// first error, and whatever was stored before it remains in `options`, so the caller should not
// use them after a false return. A repeated option generally overwrites the earlier value, while
// device files and command sets accumulate.
bool ParseProgramOptions(const std::vector<std::string>& arguments, CProgramOptions& options,
                         std::string& error) {
    using Handler = std::function<bool(const std::string&)>;
    CBoxConfig& box = options.box;
    CFaults& faults = box.faults;
    // Builds a handler that accepts numbers from 0 to `limit` inclusive and leaves the target
    // untouched when it refuses. The target is captured by reference, so it must outlive the
    // handler; the limit is copied because the parameter is gone once this returns.
    auto number = [](std::uint32_t& target, std::uint32_t limit) {
        return [&target, limit](const std::string& v) {
            std::uint32_t value = 0;
            if (!ParseNumber(v, value) || value > limit)
                return false;
            target = value;
            return true;
        };
    };
    // Refuses an empty path, so an empty string in the target can only mean that the option gave
    // no usable path.
    auto path = [](std::string& target) {
        return [&target](const std::string& v) {
            target = v;
            return !v.empty();
        };
    };
    // Each use adds one command to the set, and naming the same one twice changes nothing. The
    // limit of 0xFF makes the narrowing to eight bits lossless.
    auto commandSet = [](std::set<std::uint8_t>& target) {
        return [&target](const std::string& v) {
            std::uint32_t code = 0;
            if (!ParseHexWord(v, 0xFF, code))
                return false;
            target.insert(std::uint8_t(code));
            return true;
        };
    };
    // Intermediate values for the handlers that check or convert a number before storing it. They
    // are declared ahead of the table because its handlers refer to them.
    std::uint32_t unit = 0, dropEvery = 0, hangUpAfter = 0;
    const std::map<std::string, Handler> withValue = {
        {"--model",
         [&](const std::string& v) {
             // Names must match exactly, including case.
             if (v != "QTX-I" && v != "QTX-1M")
                 return false;
             box.model = v == "QTX-I" ? Model::qtxI : Model::qtx1M;
             return true;
         }},
        {"--version",
         [&](const std::string& v) {
             // The text is taken as it comes; its form is not checked at this point.
             box.version = v;
             return true;
         }},
        {"--kind",
         [&](const std::string& v) {
             if (v != "S" && v != "P")
                 return false;
             box.kind = v[0];
             return true;
         }},
        {"--unit",
         [&](const std::string& v) {
             // Builds a number handler and calls it at once with this value; only an accepted
             // number reaches the box, and the 0xFF limit keeps the narrowing exact.
             if (!number(unit, 0xFF)(v))
                 return false;
             box.unit = std::uint8_t(unit);
             return true;
         }},
        {"--ram-size", number(box.ramSize, 0x1000000)},
        {"--baud",
         [&](const std::string& v) {
             // Compares text rather than numbers, so only the plain decimal spelling of a listed
             // speed is accepted: "9600" passes, "0x2580" does not, although it is the same
             // number.
             for (std::uint32_t baud : kBoxBauds)
                 if (v == std::to_string(baud)) {
                     box.baud = baud;
                     return true;
                 }
             return false;
         }},
        {"--device",
         [&](const std::string& v) {
             // Files are kept in the order given on the command line.
             options.deviceFiles.push_back(v);
             return true;
         }},
        {"--link", path(options.link)},
        {"--record", path(options.server.record)},
        {"--reset-time", number(box.resetSilenceMs, 600000)},
        {"--restart-delay", number(box.restartDelayMs, 600000)},
        {"--load-flash",
         [&](const std::string& v) { return ParseImage(v, options.loadFlash.emplace()); }},
        {"--load-ram",
         [&](const std::string& v) { return ParseImage(v, options.loadRam.emplace()); }},
        {"--save-flash", path(options.saveFlash)},
        {"--save-ram", path(options.saveRam)},
        {"--drop-every",
         [&](const std::string& v) {
             if (!number(dropEvery, 0xFFFFFFFF)(v) || dropEvery == 1)
                 return false; // dropping every byte is a dead line, not a fault
             faults.dropEvery = dropEvery;
             return true;
         }},
        {"--hang-up-after",
         [&](const std::string& v) {
             if (!number(hangUpAfter, 0xFFFFFFFF)(v))
                 return false;
             faults.hangUpAfter = hangUpAfter;
             return true;
         }},
        {"--corrupt-checksum", commandSet(faults.corruptChecksum)},
        {"--mute", commandSet(faults.mute)},
        {"--delay",
         [&](const std::string& v) {
             std::uint32_t code = 0, ms = 0;
             // The delay is capped at 600000 ms, ten minutes, the same limit as the two restart
             // timings above.
             if (!ParsePair(v, code, ms, false) || ms > 600000)
                 return false;
             // Keyed by command, so a second delay for the same command replaces the first, while
             // different commands keep their own.
             faults.delayMs[std::uint8_t(code)] = ms;
             return true;
         }},
        {"--status",
         [&](const std::string& v) {
             std::uint32_t code = 0, status = 0;
             if (!ParsePair(v, code, status, true))
                 return false;
             // ParsePair has already limited the status to 0xFFFF and the command to 0xFF, so
             // neither conversion loses bits.
             faults.status[std::uint8_t(code)] = std::uint16_t(status);
             return true;
         }},
    };
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument == "--help" || argument == "-h") {
            // Only sets a flag and goes on parsing, so a faulty option later on the line still
            // makes the whole call fail. The same goes for the program version.
            options.help = true;
        } else if (argument == "--program-version" || argument == "-V") {
            options.programVersion = true;
        } else if (argument == "--once") {
            options.server.once = true;
        } else if (argument == "--pace") {
            options.server.pace = true;
        } else if (auto handler = withValue.find(argument); handler != withValue.end()) {
            // Checked before the index moves, since the handler call below reads the next
            // argument.
            if (i + 1 >= arguments.size()) {
                error = argument + " needs a value";
                return false;
            }
            // Advancing the index here consumes the value, so the loop does not take it for an
            // option. Whatever comes next counts as the value, even text that starts with dashes.
            // The error message can then use the same index to quote the refused text.
            if (!handler->second(arguments[++i])) {
                error = "bad value for " + argument + ": " + arguments[i];
                return false;
            }
        } else {
            error = "unknown option " + argument;
            return false;
        }
    }
    return true;
}

// Loads the whole file before converting it. `cells` is changed only after every check has passed,
// so a failure leaves the caller's cells as they were. An empty file is valid and gives no cells.
bool ReadCellImage(const std::string& path, std::vector<std::uint16_t>& cells, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in.is_open()) {
        error = path + ": cannot be opened";
        return false;
    }
    // Stream buffer iterators take the raw bytes without skipping white space. The extra
    // parentheses around the first argument keep the line from being read as a function
    // declaration.
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        error = path + ": cannot be read";
        return false;
    }
    // A cell takes two bytes, so an odd size means that the last cell is incomplete.
    if (bytes.size() % 2 != 0) {
        error = path + ": odd number of bytes";
        return false;
    }
    cells.resize(bytes.size() / 2);
    // The low byte comes first: bytes 34 12 give 0x1234. The casts to unsigned bytes matter where
    // char is signed, because a byte such as 0x80 would otherwise extend its sign into the high
    // half of the cell.
    for (std::size_t i = 0; i < cells.size(); ++i)
        cells[i] = std::uint16_t(std::uint8_t(bytes[2 * i]) | std::uint8_t(bytes[2 * i + 1]) << 8);
    return true;
}

bool WriteCellImage(const std::string& path, const std::vector<std::uint16_t>& cells,
                    std::string& error) {
    std::string bytes;
    bytes.reserve(cells.size() * 2);
    // Splitting each cell by arithmetic, low byte first, makes the file independent of the host's
    // byte order and matches what ReadCellImage expects.
    for (std::uint16_t cell : cells) {
        bytes += char(cell & 0xFF);
        bytes += char(cell >> 8);
    }
    // Opening with truncation discards an existing file's content at once, so a write that fails
    // later does not leave the old image in place.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    // Closing flushes the buffered bytes, and a failure there sets the stream's error state, so it
    // has to come before the test. A failed open or write leaves that state set as well, which
    // lets one test cover all three steps.
    out.close();
    if (!out) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

} // namespace qtx::sim
