#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace serve {

// The file a request path names inside the served folder, or nothing when it names none
// there: `..` or `.` parts, backslashes, NULs, a path that climbs out through a symbolic
// link, a folder without index.html. "/" is the folder's index.html.
std::optional<std::filesystem::path> resolve(const std::filesystem::path& root,
                                             std::string_view request_path);

// The content type of a file by its extension; unknown ones are plain bytes.
std::string_view content_type(const std::filesystem::path& file);

// What is sent for a file: the file itself (no coding) or its brotli or gzip copy.
struct Copy {
    std::string_view coding; // "br", "gzip" or empty
    std::filesystem::path file;
};

// The copy of `file` (a result of resolve) to send for an Accept-Encoding header: the
// coding the client weighs most (brotli on a tie) whose `file`.br / `file`.gz is a regular
// file inside `root` once its links are followed; else the file itself. Codings are
// matched case-insensitively; q=0 refuses one.
Copy precompressed(const std::filesystem::path& root, const std::filesystem::path& file,
                   std::string_view accept_encoding);

// What a Range header asks of a file of `size` bytes. One range is honoured (`a-b`, `a-`,
// `-n`); several, another unit or a malformed one get the whole file, as HTTP allows.
struct RangeChoice {
    enum Answer { whole, part, unsatisfiable } answer = whole;
    std::uint64_t first = 0, last = 0; // inclusive, inside the file, for `part`
};
RangeChoice byte_range(std::string_view range_header, std::uint64_t size);

struct Options {
    std::filesystem::path root; // the built page
    std::string host = "127.0.0.1";
    int port = 8080; // 0: any free port
    // A request's headers must all arrive within this time of its first byte being
    // awaited, or the connection is closed: slow clients cannot hold the server.
    std::chrono::milliseconds header_timeout{std::chrono::seconds(5)};
};

// Serves `root` on the address until stopped (GET and HEAD of its files); the
// constructor binds and throws std::runtime_error naming the folder or the address when
// it cannot, a port already held by another program among them.
class Server {
  public:
    explicit Server(Options options);
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    int port() const; // the port bound
    std::string url() const;
    void run(); // blocks until stop(), then until every connection has closed
    void stop();

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace serve
