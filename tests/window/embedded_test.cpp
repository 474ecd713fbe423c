// The page's files as the build embedded them, and which file answers which path.
#include "window/embedded.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <string>

namespace ferrolink::window {
namespace {

// Inflates in 16 KiB pieces and checks that the data ends as a complete stream.
std::string gunzip(std::span<const unsigned char> gzip) {
    z_stream stream{};
    // 15 is zlib's largest window; adding 16 makes it accept only the gzip format and verify the
    // trailer's checksum and length.
    EXPECT_EQ(inflateInit2(&stream, 15 + 16), Z_OK);
    std::string out;
    char buffer[16384];
    stream.next_in = const_cast<Bytef*>(gzip.data());
    stream.avail_in = static_cast<uInt>(gzip.size());
    int status = Z_OK;
    // Input cut short ends the loop too: with no progress possible, inflate returns Z_BUF_ERROR,
    // and the check for Z_STREAM_END then fails.
    while (status == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef*>(buffer);
        stream.avail_out = sizeof buffer;
        status = inflate(&stream, Z_NO_FLUSH);
        // avail_out is the part left unused, so a 20000-byte file adds 16384 bytes and then 3616.
        // Appending before the loop tests the status keeps the last piece.
        out.append(buffer, sizeof buffer - stream.avail_out);
    }
    EXPECT_EQ(status, Z_STREAM_END);
    inflateEnd(&stream);
    return out;
}

TEST(EmbeddedFiles, AreSortedAndEachIsOneWholeGzipStreamOfItsSize) {
    const auto files = embedded_files();
    ASSERT_FALSE(files.empty());
    EXPECT_TRUE(std::ranges::is_sorted(files, {}, &EmbeddedFile::path));
    for (const auto& file : files) {
        EXPECT_EQ(gunzip(file.gzip).size(), file.size) << file.path;
        // Gzip's header and trailer can make a tiny file grow, hence the allowance: a 100-byte
        // file must embed in fewer than 164 bytes.
        EXPECT_LT(file.gzip.size(), file.size + 64) << file.path;
    }
}

TEST(EmbeddedFiles, HoldThePageAndTheLogoWithTheirContentTypes) {
    const auto* index = file_for_path("/index.html");
    ASSERT_NE(index, nullptr);
    EXPECT_EQ(index->content_type, "text/html; charset=utf-8");
    EXPECT_NE(gunzip(index->gzip).find("id=\"root\""), std::string::npos);
    const auto* logo = file_for_path("/ferrolink.svg");
    EXPECT_EQ(logo->path, "/ferrolink.svg");
    EXPECT_EQ(logo->content_type, "image/svg+xml");
    for (const auto& file : embedded_files()) {
        if (file.path.ends_with(".js")) {
            EXPECT_EQ(file.content_type, "text/javascript; charset=utf-8") << file.path;
        } else if (file.path.ends_with(".css")) {
            EXPECT_EQ(file.content_type, "text/css; charset=utf-8") << file.path;
        }
    }
}

TEST(EmbeddedFiles, APathThatIsNotEmbeddedGetsThePage) {
    // Near misses count as unknown paths: a trailing slash, a query string or a missing script
    // yields the page, not null.
    for (const char* path : {"/", "", "/index", "/no/such/page", "/assets/", "/assets/missing.js",
                             "/index.html/", "/../index.html", "/ferrolink.svg?x=1"}) {
        const auto* file = file_for_path(path);
        ASSERT_NE(file, nullptr) << path;
        EXPECT_EQ(file->path, "/index.html") << path;
    }
    // Addresses are compared, so the lookup must return the very entry in the embedded list, and
    // two entries with one path would fail.
    for (const auto& file : embedded_files()) EXPECT_EQ(file_for_path(file.path), &file);
}

TEST(EmbeddedFiles, ThePolicyAllowsOnlyThePagesOwnFilesAndNoConnection) {
    EXPECT_EQ(content_security_policy,
              "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; "
              "img-src 'self' data:; connect-src 'none'");
}

}  // namespace
}  // namespace ferrolink::window
