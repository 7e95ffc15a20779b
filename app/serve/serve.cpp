// A small HTTP/1.1 server of static files: GET and HEAD, one thread per connection, every
// wait bounded in time and every buffer in size.
#include "app/serve/serve.h"

#include "app/serve/header_text.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <ctime>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <vector>

namespace serve {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace text;

namespace {

constexpr size_t header_bytes_limit = 16 * 1024; // request line and headers together
constexpr size_t header_count_limit = 100;
constexpr std::uint64_t body_limit = 4 * 1024; // a GET with more of a body is refused
constexpr int connection_limit = 1024;
constexpr auto write_stall_limit = std::chrono::seconds(30); // a client that stops reading

// Closes a descriptor when it goes out of scope.
struct Descriptor {
    int fd = -1;
    explicit Descriptor(int fd) : fd(fd) {}
    ~Descriptor() {
        if (fd >= 0) ::close(fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
};

std::string http_date(std::time_t when) {
    std::tm parts{};
    gmtime_r(&when, &parts);
    char text[64];
    size_t n = std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &parts);
    return std::string(text, n);
}

std::optional<std::time_t> parse_http_date(std::string_view text) {
    std::tm parts{};
    std::string copy(text);
    const char* end = strptime(copy.c_str(), "%a, %d %b %Y %H:%M:%S GMT", &parts);
    if (!end || *end != '\0') return std::nullopt;
    return timegm(&parts);
}

std::string_view status_text(int status) {
    switch (status) {
    case 200: return "OK";
    case 206: return "Partial Content";
    case 304: return "Not Modified";
    case 400: return "Bad Request";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 413: return "Content Too Large";
    case 414: return "URI Too Long";
    case 416: return "Range Not Satisfiable";
    case 431: return "Request Header Fields Too Large";
    case 505: return "HTTP Version Not Supported";
    default: return "Internal Server Error";
    }
}

// The path of a request target ("/a%20b?x" is "/a b"), or nothing for a malformed one.
std::optional<std::string> target_path(std::string_view target) {
    target = target.substr(0, target.find_first_of("?#"));
    if (target.empty() || target.front() != '/') return std::nullopt;
    std::string path;
    for (size_t i = 0; i < target.size(); ++i) {
        if (target[i] != '%') {
            path += target[i];
            continue;
        }
        auto hex = [](char c) {
            return c >= '0' && c <= '9' ? c - '0'
                   : c >= 'a' && c <= 'f' ? c - 'a' + 10
                   : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                          : -1;
        };
        if (i + 2 >= target.size()) return std::nullopt;
        int high = hex(target[i + 1]), low = hex(target[i + 2]);
        if (high < 0 || low < 0) return std::nullopt;
        path += char(high * 16 + low);
        i += 2;
    }
    return path;
}

struct Request {
    std::string_view method, target;
    bool http10 = false;
    std::vector<std::pair<std::string_view, std::string_view>> headers;

    std::optional<std::string_view> header(std::string_view name) const {
        for (auto [n, v] : headers)
            if (same_letters(n, name)) return v;
        return std::nullopt;
    }
};

// Does an If-None-Match list name this tag (compared weakly, as the standard says)?
bool names_tag(std::string_view list, std::string_view tag) {
    bool found = false;
    for_each_item(list, [&](std::string_view item) {
        if (item.substr(0, 2) == "W/") item.remove_prefix(2);
        found = found || item == "*" || item == tag;
    });
    return found;
}

} // namespace

struct Server::Impl {
    Options options;
    fs::path base; // the folder, canonical
    int listener = -1;
    int wake[2] = {-1, -1}; // written once by stop(); every wait also watches wake[0]
    int port = 0;
    std::mutex mutex;
    std::condition_variable connection_ended; // or stop() was called
    int connections = 0;
    bool stopping = false;

    ~Impl() {
        for (int fd : {listener, wake[0], wake[1]})
            if (fd >= 0) ::close(fd);
    }

    void serve_connection(int fd);
};

namespace {

// One client's connection: reads requests into a buffer of fixed size, answers them.
class Connection {
  public:
    Connection(int fd, const fs::path& base, const Options& options, int wake)
        : fd_(fd), base_(base), options_(options), wake_(wake), buffer_(header_bytes_limit) {}

    void serve() {
        while (answer_one()) {
        }
    }

  private:
    int fd_;
    const fs::path& base_;
    const Options& options_;
    int wake_;
    std::vector<char> buffer_;
    size_t held_ = 0; // bytes of the buffer received and not used yet

    // Waits until the socket is ready for `events`; false at the deadline or on stop.
    bool wait(short events, Clock::time_point deadline) {
        while (true) {
            auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0) return false;
            pollfd fds[2] = {{fd_, events, 0}, {wake_, POLLIN, 0}};
            int n = ::poll(fds, 2, int(std::min<long long>(left.count(), 60'000)));
            if (n < 0 && errno != EINTR) return false;
            if (fds[1].revents) return false;
            if (n > 0 && fds[0].revents) return true;
        }
    }

    // Receives more bytes into the buffer's free end; false when none came in time.
    bool receive(Clock::time_point deadline) {
        while (true) {
            ssize_t n = ::recv(fd_, buffer_.data() + held_, buffer_.size() - held_, 0);
            if (n > 0) {
                held_ += size_t(n);
                return true;
            }
            if (n == 0 || (errno != EAGAIN && errno != EINTR)) return false;
            if (!wait(POLLIN, deadline)) return false;
        }
    }

    bool send_all(const char* data, size_t size) {
        while (size > 0) {
            ssize_t n = ::send(fd_, data, size, MSG_NOSIGNAL);
            if (n > 0) {
                data += n;
                size -= size_t(n);
                continue;
            }
            if (n < 0 && errno != EAGAIN && errno != EINTR) return false;
            if (!wait(POLLOUT, Clock::now() + write_stall_limit)) return false;
        }
        return true;
    }

    // The page and its view's thread share a block of memory for each frame, which a
    // browser allows only to a page that loads nothing from other sites and opens no
    // window of theirs in its own process.
    static constexpr char isolation_fields[] =
        "Cross-Origin-Opener-Policy: same-origin\r\nCross-Origin-Embedder-Policy: require-corp\r\n";

    // A short text answer of the server's own; when the connection is not kept, the
    // client is given a moment to read it.
    bool text_answer(int status, std::string_view text, bool head_only, bool keep,
                     std::string_view extra_headers = {}) {
        std::string body = std::string(text) + "\n";
        std::string head = "HTTP/1.1 " + std::to_string(status) + " " + std::string(status_text(status)) +
                           "\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: " +
                           std::to_string(body.size()) +
                           "\r\nCache-Control: no-cache\r\nX-Content-Type-Options: nosniff\r\n" +
                           (keep ? "" : "Connection: close\r\n") + std::string(extra_headers) + "\r\n";
        if (!head_only) head += body;
        bool sent = send_all(head.data(), head.size());
        if (!keep) linger();
        return sent && keep;
    }

    // A request the server does not take: answered, and the connection ends.
    bool refuse(int status, std::string_view why, std::string_view extra_headers = {}) {
        return text_answer(status, why, false, false, extra_headers);
    }

    // Lets the client read the answer before the connection closes over bytes it still
    // sends (which would reset it), reading and dropping them for a moment, never keeping them.
    void linger() {
        ::shutdown(fd_, SHUT_WR);
        auto deadline = Clock::now() + std::chrono::milliseconds(500);
        size_t dropped = 0;
        char scrap[4096];
        while (dropped < (1u << 20) && wait(POLLIN, deadline)) {
            ssize_t n = ::recv(fd_, scrap, sizeof scrap, 0);
            if (n <= 0) return;
            dropped += size_t(n);
        }
    }

    // The end of the headers in the buffer (one past the blank line), or 0; the search
    // starts at `from`, the bytes before it having been searched already.
    size_t headers_end(size_t from) const {
        std::string_view held(buffer_.data(), held_);
        for (size_t at = held.find('\n', from); at != std::string_view::npos; at = held.find('\n', at + 1)) {
            if (at + 1 < held.size() && held[at + 1] == '\n') return at + 2;
            if (at + 2 < held.size() && held[at + 1] == '\r' && held[at + 2] == '\n') return at + 3;
        }
        return 0;
    }

    // Reads, checks and answers one request; false when the connection is to end.
    bool answer_one() {
        auto deadline = Clock::now() + options_.header_timeout;
        size_t end = 0, searched = 0;
        while (true) {
            // Blank lines before a request are passed over.
            size_t blank = 0;
            while (blank < held_ && (buffer_[blank] == '\r' || buffer_[blank] == '\n')) ++blank;
            std::memmove(buffer_.data(), buffer_.data() + blank, held_ - blank);
            held_ -= blank;
            if ((end = headers_end(searched > blank ? searched - blank : 0)) != 0) break;
            searched = held_ > 2 ? held_ - 2 : 0; // a blank line may end in bytes yet to come
            if (held_ == buffer_.size()) {
                bool line_ended = std::memchr(buffer_.data(), '\n', held_) != nullptr;
                return line_ended ? refuse(431, "request headers too large")
                                  : refuse(414, "request target too long");
            }
            bool started = held_ > 0;
            if (!receive(deadline)) {
                if (started && Clock::now() >= deadline) refuse(408, "request headers too slow");
                return false;
            }
        }
        Request request;
        if (int status = parse(std::string_view(buffer_.data(), end), request))
            return status == 405 ? refuse(405, "only GET and HEAD", "Allow: GET, HEAD\r\n")
                                 : refuse(status, status_text(status));
        if (request.header("Transfer-Encoding")) return refuse(413, "a request body is not taken");
        std::uint64_t body = 0;
        if (auto length = request.header("Content-Length")) {
            std::optional<std::uint64_t> n = digits(*length);
            if (!n) return refuse(400, "bad Content-Length");
            if (*n > body_limit) return refuse(413, "a request body is not taken");
            body = *n;
        }
        bool keep = answer(request);
        // The request's views into the buffer end here: what follows it moves to the front.
        size_t used = std::min<size_t>(held_, end + body);
        std::uint64_t body_unread = end + body - used;
        std::memmove(buffer_.data(), buffer_.data() + used, held_ - used);
        held_ -= used;
        while (keep && body_unread > 0) { // a small body, dropped
            held_ = 0;
            if (!receive(deadline)) return false;
            size_t dropped = std::min<std::uint64_t>(held_, body_unread);
            body_unread -= dropped;
            std::memmove(buffer_.data(), buffer_.data() + dropped, held_ - dropped);
            held_ -= dropped;
        }
        return keep;
    }

    // Splits the request line and headers; an HTTP status when they cannot be taken.
    static int parse(std::string_view text, Request& request) {
        auto next_line = [&text]() {
            size_t nl = text.find('\n');
            std::string_view line = text.substr(0, nl);
            text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
            if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
            return line;
        };
        std::string_view line = next_line();
        size_t sp1 = line.find(' '), sp2 = line.rfind(' ');
        if (sp1 == std::string_view::npos || sp1 == sp2) return 400;
        request.method = line.substr(0, sp1);
        request.target = line.substr(sp1 + 1, sp2 - sp1 - 1);
        std::string_view version = line.substr(sp2 + 1);
        if (request.target.empty() || request.target.find(' ') != std::string_view::npos) return 400;
        if (version.substr(0, 5) != "HTTP/") return 400;
        if (version != "HTTP/1.1" && version != "HTTP/1.0") return 505;
        request.http10 = version == "HTTP/1.0";
        while (!(line = next_line()).empty()) {
            if (request.headers.size() == header_count_limit) return 431;
            size_t colon = line.find(':');
            std::string_view name = line.substr(0, colon);
            if (colon == std::string_view::npos || name.empty() ||
                name.find_first_of(" \t") != std::string_view::npos)
                return 400; // also a folded line, which starts with a space
            request.headers.emplace_back(name, trimmed(line.substr(colon + 1)));
        }
        if (request.method != "GET" && request.method != "HEAD") return 405;
        return 0;
    }

    // Answers a request that was read whole; false when the connection is to end.
    bool answer(const Request& request) {
        bool keep = !request.http10;
        for_each_item(request.header("Connection").value_or(""),
                      [&keep](std::string_view option) { keep = keep && !same_letters(option, "close"); });
        bool head_only = request.method == "HEAD";
        std::optional<std::string> path = target_path(request.target);
        if (!path) return refuse(400, "bad request target");
        std::optional<fs::path> file = resolve(base_, *path);
        if (!file) return text_answer(404, "not found: " + *path, head_only, keep);
        Copy copy = precompressed(base_, *file, request.header("Accept-Encoding").value_or(""));
        Descriptor in(::open(copy.file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
        struct stat st {};
        if (in.fd < 0 || ::fstat(in.fd, &st) != 0 || !S_ISREG(st.st_mode))
            return text_answer(404, "not found: " + *path, head_only, keep);

        std::uint64_t size = std::uint64_t(st.st_size);
        char tag[64];
        std::snprintf(tag, sizeof tag, "\"%llx-%llx%s%.*s\"", (unsigned long long)size,
                      (unsigned long long)st.st_mtim.tv_sec * 1'000'000'000ull + st.st_mtim.tv_nsec,
                      copy.coding.empty() ? "" : "-", int(copy.coding.size()), copy.coding.data());
        std::string modified = http_date(st.st_mtim.tv_sec);
        // Files named by their content never change; the rest is looked at anew each time.
        bool hashed = path->rfind("/assets/", 0) == 0;
        std::string head_fields =
            std::string("Cache-Control: ") + (hashed ? "public, max-age=31536000, immutable" : "no-cache") +
            "\r\nETag: " + tag + "\r\nLast-Modified: " + modified +
            "\r\nVary: Accept-Encoding\r\nX-Content-Type-Options: nosniff\r\n" + isolation_fields + "Date: " +
            http_date(std::time(nullptr)) + "\r\n" + (keep ? "" : "Connection: close\r\n");

        bool unchanged = false;
        if (auto none_match = request.header("If-None-Match")) {
            unchanged = names_tag(*none_match, tag);
        } else if (auto since = request.header("If-Modified-Since")) {
            std::optional<std::time_t> when = parse_http_date(*since);
            unchanged = when && st.st_mtim.tv_sec <= *when;
        }
        if (unchanged) {
            std::string head = "HTTP/1.1 304 Not Modified\r\n" + head_fields + "\r\n";
            return send_all(head.data(), head.size()) && keep;
        }

        RangeChoice range;
        if (auto asked = request.header("Range"); asked && !head_only) {
            auto if_range = request.header("If-Range");
            if (!if_range || *if_range == tag || *if_range == modified) range = byte_range(*asked, size);
        }
        if (range.answer == RangeChoice::unsatisfiable) {
            std::string head = "HTTP/1.1 416 Range Not Satisfiable\r\nContent-Range: bytes */" +
                               std::to_string(size) + "\r\nContent-Length: 0\r\n" + head_fields + "\r\n";
            return send_all(head.data(), head.size()) && keep;
        }
        std::uint64_t first = 0, count = size;
        std::string head = "HTTP/1.1 200 OK\r\n";
        if (range.answer == RangeChoice::part) {
            first = range.first;
            count = range.last - range.first + 1;
            head = "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes " + std::to_string(range.first) +
                   "-" + std::to_string(range.last) + "/" + std::to_string(size) + "\r\n";
        }
        head += "Content-Type: " + std::string(content_type(*file)) +
                "\r\nContent-Length: " + std::to_string(count) + "\r\nAccept-Ranges: bytes\r\n";
        if (!copy.coding.empty()) head += "Content-Encoding: " + std::string(copy.coding) + "\r\n";
        head += head_fields + "\r\n";
        if (!send_all(head.data(), head.size())) return false;
        return (head_only || send_file(in.fd, first, count)) && keep;
    }

    // Sends `count` bytes of the file from `first`; a file that shrank meanwhile ends the
    // connection rather than send bytes it does not hold.
    bool send_file(int in, std::uint64_t first, std::uint64_t count) {
        char chunk[16 * 1024];
        while (count > 0) {
            ssize_t n = ::pread(in, chunk, std::min<std::uint64_t>(sizeof chunk, count), off_t(first));
            if (n <= 0) return false;
            if (!send_all(chunk, size_t(n))) return false;
            first += std::uint64_t(n);
            count -= std::uint64_t(n);
        }
        return true;
    }
};

} // namespace

void Server::Impl::serve_connection(int fd) {
    Connection(fd, base, options, wake[0]).serve();
    ::close(fd);
    std::lock_guard lock(mutex);
    --connections;
    connection_ended.notify_all();
}

Server::Server(Options options) : impl_(std::make_unique<Impl>()) {
    impl_->options = std::move(options);
    const fs::path& root = impl_->options.root;
    std::error_code ec;
    if (!fs::is_regular_file(root / "index.html", ec))
        throw std::runtime_error(root.string() +
                                 ": expected the built page (index.html), found none; "
                                 "build it with bash tools/build-web.sh");
    impl_->base = fs::canonical(root);
    if (::pipe2(impl_->wake, O_CLOEXEC | O_NONBLOCK) != 0)
        throw std::system_error(errno, std::generic_category(), "cannot make the server's stop signal");

    const std::string& host = impl_->options.host;
    std::string where = host + ":" + std::to_string(impl_->options.port);
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    if (int e = ::getaddrinfo(host.c_str(), std::to_string(impl_->options.port).c_str(), &hints, &found))
        throw std::runtime_error("cannot listen on " + host + ": " + ::gai_strerror(e));
    int why = 0;
    for (addrinfo* a = found; a && impl_->listener < 0; a = a->ai_next) {
        int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
        if (fd < 0) {
            why = errno;
            continue;
        }
        // Lets a restarted server take its port back from connections closing; on this
        // system it never lets two servers hold one port (no SO_REUSEPORT).
        int yes = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        if (::bind(fd, a->ai_addr, a->ai_addrlen) == 0 && ::listen(fd, SOMAXCONN) == 0) {
            impl_->listener = fd;
            break;
        }
        why = errno;
        ::close(fd);
    }
    ::freeaddrinfo(found);
    if (impl_->listener < 0) {
        if (why == EADDRINUSE)
            throw std::runtime_error("cannot listen on " + where +
                                     " (another program may hold the port; try --port)");
        throw std::runtime_error("cannot listen on " + where + " (" + std::strerror(why) + ")");
    }
    sockaddr_storage bound{};
    socklen_t length = sizeof bound;
    ::getsockname(impl_->listener, reinterpret_cast<sockaddr*>(&bound), &length);
    impl_->port = bound.ss_family == AF_INET6 ? ntohs(reinterpret_cast<sockaddr_in6&>(bound).sin6_port)
                                              : ntohs(reinterpret_cast<sockaddr_in&>(bound).sin_port);
}

Server::~Server() = default;

int Server::port() const {
    return impl_->port;
}

std::string Server::url() const {
    const std::string& host = impl_->options.host;
    bool v6 = host.find(':') != std::string::npos;
    return "http://" + (v6 ? "[" + host + "]" : host) + ":" + std::to_string(impl_->port) + "/";
}

void Server::run() {
    Impl& s = *impl_;
    while (true) {
        {
            // At the limit, newcomers wait in the system's queue of connections until
            // one ends, rather than being turned away.
            std::unique_lock lock(s.mutex);
            s.connection_ended.wait(lock, [&s] { return s.connections < connection_limit || s.stopping; });
            if (s.stopping) break;
        }
        pollfd fds[2] = {{s.listener, POLLIN, 0}, {s.wake[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0 && errno != EINTR) break;
        if (fds[1].revents) break;
        if (!fds[0].revents) continue;
        int fd = ::accept4(s.listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
            // Out of descriptors: wait for connections to close rather than spin.
            if (errno == EMFILE || errno == ENFILE) std::this_thread::sleep_for(std::chrono::milliseconds(20));
            continue;
        }
        std::unique_lock lock(s.mutex);
        ++s.connections;
        lock.unlock();
        try {
            std::thread([&s, fd] { s.serve_connection(fd); }).detach();
        } catch (const std::system_error&) { // no thread to be had: this client is turned away
            ::close(fd);
            lock.lock();
            --s.connections;
        }
    }
    std::unique_lock lock(s.mutex);
    s.connection_ended.wait(lock, [&s] { return s.connections == 0; });
}

void Server::stop() {
    {
        std::lock_guard lock(impl_->mutex);
        impl_->stopping = true;
    }
    impl_->connection_ended.notify_all();
    char one = 1;
    (void)!::write(impl_->wake[1], &one, 1);
}

} // namespace serve
