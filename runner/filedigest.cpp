// The size and SHA-256 of a file that went down to a box.
#include "runner/filedigest.h"

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <openssl/evp.h>
#include <unistd.h>

#include "platform/system.h"

namespace qtx {

// Reads the file in 64 KiB pieces and feeds each one to OpenSSL's SHA-256 while adding up its
// length, so the size and the hash describe the same bytes, read in one pass.
bool DigestFile(const std::filesystem::path& path, FileDigest& digest, std::string& error) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = SystemErrorText(errno);
        return false;
    }
    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(),
                                                                          EVP_MD_CTX_free);
    EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr);
    digest.size = 0;
    char buffer[65536];
    ssize_t got = 0;
    // Zero is the end of the file, so an empty one skips the loop with size 0.
    while ((got = ::read(fd, buffer, sizeof buffer)) != 0) {
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            // Taken before close, which may change errno.
            error = SystemErrorText(errno);
            ::close(fd);
            return false;
        }
        EVP_DigestUpdate(context.get(), buffer, static_cast<std::size_t>(got));
        digest.size += static_cast<std::uintmax_t>(got);
    }
    ::close(fd);
    unsigned char value[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(context.get(), value, &length);
    static constexpr char kDigits[] = "0123456789abcdef";
    digest.sha256.clear();
    for (unsigned int i = 0; i < length; ++i) {
        // High half first: the byte 0x0a becomes "0a", so every byte gives two digits.
        digest.sha256 += kDigits[value[i] >> 4];
        digest.sha256 += kDigits[value[i] & 15];
    }
    return true;
}

} // namespace qtx
