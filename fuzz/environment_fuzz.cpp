// The environment setting and ID-code file readers, and their round trip: what was read,
// written back and read again gives the same values.
#include "support.h"

#include "devinfo/environment.h"
#include "devinfo/mcuinfo.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace qtx;
    fuzz::InstallQuietPort();
    const std::filesystem::path input = fuzz::WriteInput("fuzz.efi", fuzz::Text(data, size));
    const std::filesystem::path again = fuzz::Folder() / "again.efi";

    CEnvironment environment;
    std::string logText;
    if (environment.ReadEnvironmentFile(input, logText)) {
        CMcuInfo record;
        record.deviceNo = environment.deviceNo;
        record.userOffset = environment.offsetAddress;
        record.lockType = environment.lockType;
        record.clockTiming = environment.clockTiming;
        record.idCodeFormat = environment.idCodeFormat;
        record.idCode = environment.idCode;
        record.idCodeAddress = environment.idCodeAddress;
        QTX_FUZZ_CHECK(environment.WriteEnvironmentFile(again, record));
        CEnvironment reread;
        QTX_FUZZ_CHECK(reread.ReadEnvironmentFile(again, logText));
        QTX_FUZZ_CHECK(reread == environment);
    } else {
        QTX_FUZZ_CHECK(!logText.empty());
        QTX_FUZZ_CHECK(environment == CEnvironment{}); // a refused file changes nothing
    }

    std::uint32_t format = 7;
    std::string idCode;
    if (ReadIdFile(input, format, idCode)) {
        QTX_FUZZ_CHECK(format == 0 || format == 1);
        QTX_FUZZ_CHECK(WriteIdFile(again, format, idCode));
        std::uint32_t formatAgain = 7;
        std::string idCodeAgain;
        QTX_FUZZ_CHECK(ReadIdFile(again, formatAgain, idCodeAgain));
        // The file has no line end, so a CR that ends the code reads as one.
        QTX_FUZZ_CHECK(formatAgain == format);
        if (idCode.empty() || idCode.back() != '\r')
            QTX_FUZZ_CHECK(idCodeAgain == idCode);
    }
    return 0;
}
