#pragma once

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

// The precompressed variant to send for an Accept-Encoding header: "br" or "gzip" when
// the client takes it and `file`.br / `file`.gz exists, else empty.
std::string_view precompressed(const std::filesystem::path& file, std::string_view accept_encoding);

struct Options {
    std::filesystem::path root; // the built page
    std::string host = "127.0.0.1";
    int port = 8080; // 0: any free port
};

// Serves `root` on the address until stopped; the constructor binds and throws
// std::runtime_error naming the folder or the address when it cannot.
class Server {
  public:
    explicit Server(Options options);
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    int port() const; // the port bound
    std::string url() const;
    void run(); // blocks until stop()
    void stop();

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace serve
