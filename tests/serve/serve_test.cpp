/*
 * Runs the file server on a loopback port and checks what it sends back: content types, compressed
 * copies, ranges, caching headers, refusals and time limits. The fixture builds a folder tree,
 * starts the server on a thread of its own and offers an HTTP client; tests that need malformed,
 * split or endless requests open a raw socket instead. Server and test share one process, so this
 * process's peak memory covers the server too. The server has to be stopped before its thread is
 * joined, and the folder goes last. The closing test calls the path resolver directly, with no
 * server.
 */
#include "app/serve/serve.h"

#include <httplib.h>

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Creates the missing parent folders first, so a caller can name a nested file straight away.
// Binary mode keeps the bytes as given, and the temporary stream closes at the end of the
// statement, so the file is complete on return.
void write(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

// A raw connection to the test's server, for what a well-behaved client never sends;
// every wait on it ends within ten seconds.
struct RawConnection {
    // -1 means no connection: the destructor then closes nothing, and send and answer fail at once
    // on the bad descriptor.
    int fd = -1;
    explicit RawConnection(int port) {
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        // Ten seconds and no microseconds, set for receiving and for sending. A call that runs out
        // of time returns an error, which ends the loops in send and answer, so a silent server
        // fails a test instead of hanging it.
        timeval limit{10, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(uint16_t(port));
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // A refused connection is not reported here; it shows later as a false from send and an
        // empty string from answer.
        if (::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
            ::close(fd);
            fd = -1;
        }
    }
    ~RawConnection() {
        if (fd >= 0) ::close(fd);
    }
    // The kernel may take only part of the bytes, so the loop drops what went out and sends the
    // rest. False means that the connection failed or the wait ran out.
    bool send(std::string_view bytes) {
        while (!bytes.empty()) {
            // Without MSG_NOSIGNAL, writing to a connection the server has closed would raise
            // SIGPIPE and end the whole test process.
            ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (n <= 0) return false;
            bytes.remove_prefix(size_t(n));
        }
        return true;
    }
    // What the server sends until it closes the connection (the first `keep` bytes).
    std::string answer(size_t keep = 1 << 16) {
        std::string got;
        char chunk[4096];
        ssize_t n;
        // Reading goes on after `keep` bytes are stored, so the server can finish sending; the
        // surplus is dropped. With keep at 4096 and 4000 bytes held, a chunk of 500 adds 96 and
        // later ones add nothing. The inner min keeps the unsigned subtraction from going below
        // zero. The loop ends on close, error or timeout.
        while ((n = ::recv(fd, chunk, sizeof chunk, 0)) > 0)
            got.append(chunk, size_t(std::min<size_t>(size_t(n), keep - std::min(keep, got.size()))));
        return got;
    }
};

// The peak of this process's resident memory, in MiB.
long peak_memory_mib() {
    std::ifstream status("/proc/self/status");
    std::string line;
    // The kernel gives the figure in kB after the six characters of "VmHWM:", and stol skips the
    // blanks before it: 204800 kB gives 200. It is a high-water mark, so later readings do not
    // fall when memory is released.
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6)) / 1024;
    return -1;
}

struct Flooded {
    std::string answer;
    std::uint64_t sent = 0; // bytes the server let the client send
};

// Sends `head`, then `filler` over and over up to `total` bytes, reading the server's
// answer meanwhile (a server that answers at once may close before the sending ends).
Flooded flood(int port, const std::string& head, const std::string& filler, std::uint64_t total) {
    RawConnection raw(port);
    Flooded f;
    // The reader thread writes only f.answer and this thread only f.sent, so they need no lock;
    // the join below must come before f is returned.
    std::thread reader([&] { f.answer = raw.answer(4096); });
    if (raw.send(head)) {
        // A filler counts only once it has been sent whole, so the figure can fall short by part
        // of one filler. It includes bytes still waiting in the kernel's buffers, not just those
        // the server has read.
        f.sent = head.size();
        while (f.sent < total && raw.send(filler)) f.sent += filler.size();
    }
    ::shutdown(raw.fd, SHUT_WR);
    // The half-close above tells the server that nothing more will come while leaving the answer
    // readable. The reader then ends when the server closes, or when its receive times out.
    reader.join();
    return f;
}

// A built page in a folder of its own, beside a secret it must not give away, served on a
// free port of this machine for the test's length.
class Served : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id and the test's name keep tests that run at the same time out of each
        // other's folders; the removal below clears what an earlier run with the same id may have
        // left.
        base = fs::temp_directory_path() /
               ("hospital-serve-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(base);
        root = base / "dist";
        write(root / "index.html", "<!doctype html><title>Hospital</title>");
        write(root / "assets/main.js", "export const plain = true;");
        // The compressed copies hold plain marker texts, not real compressed data, so a body shows
        // at once which file was sent.
        write(root / "assets/main.js.gz", "GZIPPED-BYTES");
        write(root / "assets/main.js.br", "BROTLI-BYTES");
        write(root / "runtime/hospital.wasm.gz", "GZIPPED-WASM");
        // The explicit length of 8 is needed because the literal begins with a NUL: without it the
        // string would be empty.
        write(root / "runtime/hospital.wasm", std::string("\0asm\1\0\0\0", 8));
        write(root / "manifest.webmanifest", "{}");
        write(root / "scenes/build.json", "{\"scenes\": []}");
        write(base / "secret.txt", "not for the page");
        // Two ways out of the served folder: a link to a single file, and below it a link to the
        // parent folder, through which /up/secret.txt would lead to the secret.
        fs::create_symlink(base / "secret.txt", root / "link-out.txt");
        fs::create_directory_symlink(base, root / "up");
        write(root / "digits.txt", "0123456789");
        write(root / "empty.txt", "");
        write(root / "sw.js", "self.addEventListener('fetch', () => {});");
        write(root / "page.txt", "page");
        // A relative link is followed from the folder it lies in, so this one leads from dist up
        // to base/secret.txt. The next one reaches the same file by an absolute path.
        fs::create_symlink("../secret.txt", root / "page.txt.br");
        fs::create_symlink(base / "secret.txt", root / "page.txt.gz");
        // A short deadline for headers keeps the slow-client trial short.
        server.emplace(serve::Options{root, "127.0.0.1", 0, header_timeout});
        thread = std::thread([this] { server->run(); });
        // Port 0 in the options leaves the choice to the system. The constructor takes the port
        // itself, throwing if it cannot, so the number is known here even if run() has not begun
        // on the other thread.
        client.emplace("127.0.0.1", server->port());
        client->set_connection_timeout(5);
        // Tries up to a hundred times, with 20 ms between tries, until the server answers. If it
        // never does, setup still ends and the test's own requests fail.
        for (int i = 0; i < 100 && !client->Get("/"); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    void TearDown() override {
        // Stopping comes first, since the join waits for run() to return; the folder is deleted
        // only when the server no longer reads from it.
        server->stop();
        thread.join();
        fs::remove_all(base);
    }

    // The slow-client test depends on this length both ways: its eight probes must finish before
    // the time is up, and the cut-off must follow within two seconds after it.
    static constexpr std::chrono::milliseconds header_timeout{3000};
    fs::path base, root;
    // Optional, because the server can be built only once its folder exists, and the client only
    // once the port is known.
    std::optional<serve::Server> server;
    std::thread thread;
    std::optional<httplib::Client> client;
};

TEST_F(Served, GivesEachFileItsContentType) {
    struct Case {
        const char* path;
        const char* type;
    } cases[] = {
        {"/", "text/html; charset=utf-8"},
        {"/index.html", "text/html; charset=utf-8"},
        {"/assets/main.js", "text/javascript; charset=utf-8"},
        {"/runtime/hospital.wasm", "application/wasm"},
        {"/manifest.webmanifest", "application/manifest+json"},
        {"/scenes/build.json", "application/json"},
    };
    for (const Case& c : cases) {
        auto res = client->Get(c.path, {{"Accept-Encoding", "identity"}});
        ASSERT_TRUE(res) << c.path;
        EXPECT_EQ(res->status, 200) << c.path;
        EXPECT_EQ(res->get_header_value("Content-Type"), c.type) << c.path;
    }
    // The body contains NUL bytes, so the expected value is a string with its length, which makes
    // the comparison cover all eight bytes.
    auto wasm = client->Get("/runtime/hospital.wasm");
    EXPECT_EQ(wasm->body, std::string("\0asm\1\0\0\0", 8));
}

TEST_F(Served, SendsThePrecompressedFileToAClientThatTakesIt) {
    // The marker texts are not valid gzip or brotli, so the client must hand over the bytes as
    // they came instead of unpacking them.
    client->set_decompress(false);
    // Brotli wins where both codings are equally welcome, but a higher weight decides first: gzip
    // at 0.9 beats br at 0.1. A weight of 0 refuses a coding, and names and the Q are read in
    // either case. A star stands for codings not named, so "gzip;q=0, *;q=0.5" yields br. The wasm
    // file has no .br copy and falls back to gzip. The content type stays that of the unpacked
    // file.
    struct Case {
        const char* path;
        const char* accepted;
        const char* body;
        const char* coding;
        const char* type;
    } cases[] = {
        {"/assets/main.js", "gzip, deflate, br", "BROTLI-BYTES", "br", "text/javascript; charset=utf-8"},
        {"/assets/main.js", "br;q=0, gzip, deflate", "GZIPPED-BYTES", "gzip", "text/javascript; charset=utf-8"},
        {"/runtime/hospital.wasm", "gzip, br", "GZIPPED-WASM", "gzip", "application/wasm"},
        {"/assets/main.js", "BR", "BROTLI-BYTES", "br", "text/javascript; charset=utf-8"},
        {"/assets/main.js", "GZip;Q=0.9, Br;q=0.1", "GZIPPED-BYTES", "gzip", "text/javascript; charset=utf-8"},
        {"/assets/main.js", "Br;Q=0, gzip", "GZIPPED-BYTES", "gzip", "text/javascript; charset=utf-8"},
        {"/assets/main.js", "*", "BROTLI-BYTES", "br", "text/javascript; charset=utf-8"},
        {"/assets/main.js", "gzip;q=0, *;q=0.5", "BROTLI-BYTES", "br", "text/javascript; charset=utf-8"},
    };
    for (const Case& c : cases) {
        auto packed = client->Get(c.path, {{"Accept-Encoding", c.accepted}});
        ASSERT_TRUE(packed) << c.path;
        EXPECT_EQ(packed->body, c.body) << c.accepted;
        EXPECT_EQ(packed->get_header_value("Content-Encoding"), c.coding) << c.accepted;
        EXPECT_EQ(packed->get_header_value("Content-Type"), c.type) << c.accepted;
        // Vary tells caches between server and browser that the answer depends on this header, so
        // a brotli body is not handed to a client that cannot read it.
        EXPECT_EQ(packed->get_header_value("Vary"), "Accept-Encoding") << c.accepted;
    }
    // Each of these leaves no usable copy: the coding is refused by weight, has no file on disk,
    // or carries a weight that is no valid number. The plain file goes out, without a
    // Content-Encoding.
    for (const char* refused : {"identity", "gzip;q=0, br;q=0", "deflate", "GZIP;Q=0.000, BR;Q=0",
                                "*;q=0", "br;q=zero, gzip;q=-1"}) {
        auto plain = client->Get("/assets/main.js", {{"Accept-Encoding", refused}});
        EXPECT_EQ(plain->body, "export const plain = true;") << refused;
        EXPECT_FALSE(plain->has_header("Content-Encoding")) << refused;
    }
}

TEST_F(Served, AnswersEachRangeWithinTheFile) {
    // The file has ten bytes, 0 to 9. A suffix counts from the end: "-3" starts at 10 - 3 = 7, and
    // "-30" is cut to the whole file. An end past the last byte is cut to 9, even when the number
    // does not fit in 64 bits, while a start at 10 or beyond gives 416. "-0" asks for no bytes and
    // gives 416 too, as does any range tried on the empty file.
    struct Case {
        const char* path;
        const char* range;
        int status;
        const char* content_range; // "" for none
        const char* body;
    } cases[] = {
        {"/digits.txt", "bytes=0-3", 206, "bytes 0-3/10", "0123"},
        {"/digits.txt", "bytes=7-", 206, "bytes 7-9/10", "789"},
        {"/digits.txt", "bytes=-3", 206, "bytes 7-9/10", "789"},
        {"/digits.txt", "bytes=-30", 206, "bytes 0-9/10", "0123456789"},
        {"/digits.txt", "bytes=9-9", 206, "bytes 9-9/10", "9"},
        {"/digits.txt", "BYTES=1-1", 206, "bytes 1-1/10", "1"},
        {"/digits.txt", "bytes=5-99999", 206, "bytes 5-9/10", "56789"},
        {"/digits.txt", "bytes=0-18446744073709551615", 206, "bytes 0-9/10", "0123456789"},
        {"/digits.txt", "bytes=0-999999999999999999999999", 206, "bytes 0-9/10", "0123456789"},
        {"/digits.txt", "bytes=10-", 416, "bytes */10", ""},
        {"/digits.txt", "bytes=999999-", 416, "bytes */10", ""},
        {"/digits.txt", "bytes=999999999999999999999999-", 416, "bytes */10", ""},
        {"/digits.txt", "bytes=-0", 416, "bytes */10", ""},
        {"/empty.txt", "bytes=0-", 416, "bytes */0", ""},
        {"/empty.txt", "bytes=-5", 416, "bytes */0", ""},
        // Several ranges, a backward one, another unit or a malformed one: the whole file.
        {"/digits.txt", "bytes=0-1,4-5", 200, "", "0123456789"},
        {"/digits.txt", "bytes=0-,0-,0-", 200, "", "0123456789"},
        {"/digits.txt", "bytes=5-2", 200, "", "0123456789"},
        {"/digits.txt", "items=0-3", 200, "", "0123456789"},
        {"/digits.txt", "bytes=a-3", 200, "", "0123456789"},
        {"/digits.txt", "bytes=--3", 200, "", "0123456789"},
    };
    for (const Case& c : cases) {
        auto res = client->Get(c.path, {{"Range", c.range}, {"Accept-Encoding", "identity"}});
        ASSERT_TRUE(res) << c.range;
        EXPECT_EQ(res->status, c.status) << c.range;
        EXPECT_EQ(res->get_header_value("Content-Range"), c.content_range) << c.range;
        EXPECT_EQ(res->body, c.body) << c.range;
        EXPECT_EQ(res->get_header_value("Content-Length"), std::to_string(res->body.size())) << c.range;
    }
    // A range is of the copy sent; an If-Range naming another version gets the whole file.
    client->set_decompress(false);
    // The brotli marker is 12 bytes long, so the total after the slash shows that the range was
    // cut from the compressed copy.
    auto packed = client->Get("/assets/main.js", {{"Range", "bytes=0-5"}, {"Accept-Encoding", "br"}});
    EXPECT_EQ(packed->body, "BROTLI");
    EXPECT_EQ(packed->get_header_value("Content-Range"), "bytes 0-5/12");
    // The tag does not match the file's own, so the range is ignored; otherwise a client could
    // join parts of two different contents.
    auto stale = client->Get("/digits.txt", {{"Range", "bytes=0-3"}, {"If-Range", "\"old\""}});
    EXPECT_EQ(stale->status, 200);
    EXPECT_EQ(stale->body, "0123456789");
}

TEST_F(Served, CachesHashedFilesForAYearAndRevalidatesTheRest) {
    // The name main.js carries no hash; what sets it apart from the paths below is its place under
    // /assets/. The lifetime is 365 × 24 × 3600 = 31536000 seconds.
    auto hashed = client->Get("/assets/main.js");
    EXPECT_EQ(hashed->get_header_value("Cache-Control"), "public, max-age=31536000, immutable");
    for (const char* path : {"/", "/index.html", "/sw.js", "/scenes/build.json", "/runtime/hospital.wasm"}) {
        auto res = client->Get(path);
        ASSERT_TRUE(res) << path;
        EXPECT_EQ(res->get_header_value("Cache-Control"), "no-cache") << path;
        std::string tag = res->get_header_value("ETag");
        std::string modified = res->get_header_value("Last-Modified");
        EXPECT_EQ(tag.front(), '"') << path;
        EXPECT_FALSE(modified.empty()) << path;
        // If-None-Match may hold a list, a weak tag (W/) or a star, and one match is enough for
        // 304. A date equal to the file's own gives 304; one in 1994 is older than the file just
        // written, so the file is sent again. A date that cannot be read is ignored.
        struct Condition {
            const char* header;
            std::string value;
            int status;
        } conditions[] = {
            {"If-None-Match", tag, 304},
            {"If-None-Match", "\"other\", W/" + tag, 304},
            {"If-None-Match", "*", 304},
            {"If-None-Match", "\"other\"", 200},
            {"If-Modified-Since", modified, 304},
            {"If-Modified-Since", "Sun, 06 Nov 1994 08:49:37 GMT", 200},
            {"If-Modified-Since", "yesterday", 200},
        };
        for (const Condition& c : conditions) {
            auto again = client->Get(path, {{c.header, c.value}});
            ASSERT_TRUE(again) << path << " " << c.header << ": " << c.value;
            EXPECT_EQ(again->status, c.status) << path << " " << c.header << ": " << c.value;
            if (c.status == 304) {
                EXPECT_EQ(again->body, "") << path;
            }
            EXPECT_EQ(again->get_header_value("ETag"), tag) << path;
        }
    }
    // The compressed copy is another version of the file, with a tag of its own.
    auto plain = client->Get("/assets/main.js", {{"Accept-Encoding", "identity"}});
    auto packed = client->Get("/assets/main.js", {{"Accept-Encoding", "br"}});
    EXPECT_NE(plain->get_header_value("ETag"), packed->get_header_value("ETag"));
    // Every answer, refusals among them, forbids the browser to guess a type.
    httplib::Result answers[] = {client->Get("/"), client->Get("/no-such.js"),
                                 client->Post("/", "", "text/plain"), client->Get("/", {{"Range", "bytes=99-"}}),
                                 client->Get("/", {{"If-None-Match", "*"}})};
    // These answers take different paths through the server. The index page is 38 bytes long, so
    // the range starting at byte 99 lies past its end.
    for (const httplib::Result& res : answers) {
        ASSERT_TRUE(res);
        EXPECT_EQ(res->get_header_value("X-Content-Type-Options"), "nosniff") << res->status;
    }
}

// The page shares memory with its view's thread only when isolated from other sites: every
// file, whole, in part or unchanged, says so.
TEST_F(Served, IsolatesThePageFromOtherSites) {
    httplib::Result answers[] = {client->Get("/"), client->Get("/assets/main.js"),
                                 client->Get("/digits.txt", {{"Range", "bytes=0-3"}}),
                                 client->Get("/", {{"If-None-Match", "*"}})};
    for (const httplib::Result& res : answers) {
        ASSERT_TRUE(res);
        // Browsers isolate a page only when both headers are present, so each is checked on each
        // answer.
        EXPECT_EQ(res->get_header_value("Cross-Origin-Opener-Policy"), "same-origin") << res->status;
        EXPECT_EQ(res->get_header_value("Cross-Origin-Embedder-Policy"), "require-corp") << res->status;
    }
}

// Requests the server refuses at once, whatever follows them.
TEST_F(Served, RefusesWhatItDoesNotServe) {
    // These 101 short headers come to only about 900 bytes, so it is their number that is refused,
    // not their size.
    std::string many_headers = "GET / HTTP/1.1\r\n";
    for (int i = 0; i < 101; ++i) many_headers += "X-" + std::to_string(i) + ": a\r\n";
    // The method is judged before the body: a POST announcing a gigabyte gets 405, while a GET
    // announcing the same gets 413. The announced gigabyte is never sent, so the answer must not
    // wait for it. A length too large for 64 bits counts as too large (413), but a negative one as
    // malformed (400).
    struct Case {
        std::string request;
        const char* status_line;
        const char* header; // one the answer must carry, or ""
    } cases[] = {
        {"POST / HTTP/1.1\r\nContent-Length: 1073741824\r\n\r\n", "HTTP/1.1 405 ", "Allow: GET, HEAD"},
        {"PUT /index.html HTTP/1.1\r\nContent-Length: 5\r\n\r\nhello", "HTTP/1.1 405 ", "Allow: GET, HEAD"},
        {"DELETE / HTTP/1.1\r\n\r\n", "HTTP/1.1 405 ", "Allow: GET, HEAD"},
        {"GET / HTTP/1.1\r\nContent-Length: 1073741824\r\n\r\n", "HTTP/1.1 413 ", ""},
        {"GET / HTTP/1.1\r\nContent-Length: 99999999999999999999999\r\n\r\n", "HTTP/1.1 413 ", ""},
        {"GET / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n", "HTTP/1.1 413 ", ""},
        {"GET / HTTP/1.1\r\nContent-Length: -1\r\n\r\n", "HTTP/1.1 400 ", ""},
        {many_headers + "\r\n", "HTTP/1.1 431 ", ""},
        {"GET /" + std::string(20000, 'a') + " HTTP/1.1\r\n\r\n", "HTTP/1.1 414 ", ""},
        {"GET / HTTP/1.1\r\nno colon here\r\n\r\n", "HTTP/1.1 400 ", ""},
        {"GET / HTTP/1.1\r\nX-A: 1\r\n folded\r\n\r\n", "HTTP/1.1 400 ", ""},
        {"GET /%zz HTTP/1.1\r\n\r\n", "HTTP/1.1 400 ", ""},
        {"GET / HTTP/2.0\r\n\r\n", "HTTP/1.1 505 ", ""},
        {"GET /\r\n\r\n", "HTTP/1.1 400 ", ""},
    };
    for (const Case& c : cases) {
        RawConnection raw(server->port());
        raw.send(c.request);
        // Reads until the server closes, so a refusal that left the connection open would cost the
        // ten-second timeout.
        std::string answer = raw.answer();
        std::string shown = c.request.substr(0, 60);
        EXPECT_EQ(answer.rfind(c.status_line, 0), 0u) << shown << "\n" << answer.substr(0, 200);
        // For rows with an empty header this holds trivially, as an empty string is found at
        // position 0.
        EXPECT_NE(answer.find(c.header), std::string::npos) << shown;
        EXPECT_NE(answer.find("\r\nX-Content-Type-Options: nosniff\r\n"), std::string::npos) << shown;
    }
}

TEST_F(Served, AnswersRequestsOneAfterAnotherOnAConnection) {
    RawConnection raw(server->port());
    // All five requests go out in one write, so the server must find where each ends. The three
    // body bytes have to be consumed, or the next request would begin with "abcGET". The
    // Connection header is a list, and its "Close" counts in any case.
    raw.send("GET /digits.txt HTTP/1.1\r\n\r\nHEAD /digits.txt HTTP/1.1\r\n\r\n"
             "GET /digits.txt HTTP/1.1\r\nContent-Length: 3\r\n\r\nabc"
             "GET /empty.txt HTTP/1.1\r\nConnection: keep-alive, Close\r\n\r\n"
             "GET /digits.txt HTTP/1.1\r\n\r\n"); // never answered: the one before ended it
    std::string answer = raw.answer();
    auto count = [&](std::string_view what) {
        int n = 0;
        for (size_t at = answer.find(what); at != std::string::npos; at = answer.find(what, at + 1)) ++n;
        return n;
    };
    // Four answers: GET, HEAD, GET with a body, and the empty file. Three of them announce ten
    // bytes, since HEAD gives the length too, but only the two GETs of digits.txt carry them.
    EXPECT_EQ(count("HTTP/1.1 200 OK\r\n"), 4) << answer;
    EXPECT_EQ(count("\r\n\r\n0123456789"), 2) << answer; // the HEAD has no body
    EXPECT_EQ(count("Content-Length: 10\r\n"), 3) << answer;
}

// Headers split anywhere, a blank line's bytes among them, end where they end.
TEST_F(Served, AnswersARequestThatComesAByteAtATime) {
    // The first request starts with an empty line that must be skipped; the second ends its lines
    // with a bare newline.
    for (std::string request : {"\r\nGET /digits.txt HTTP/1.1\r\nX-A: 1\r\n\r\n",
                                "GET /digits.txt HTTP/1.1\nX-A: 1\n\n"}) {
        RawConnection raw(server->port());
        for (char c : request) {
            // The pause lets the bytes arrive in separate reads, so the end of the headers can be
            // split at any point.
            raw.send(std::string(1, c));
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ::shutdown(raw.fd, SHUT_WR);
        std::string answer = raw.answer();
        EXPECT_EQ(answer.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << answer;
        EXPECT_EQ(answer.substr(answer.size() - 10), "0123456789");
    }
}

// One request cannot make the server hold what it sends: a gigabyte of body or half a
// gigabyte of headers is refused after the first few kilobytes, and the memory stays put.
TEST_F(Served, HoldsNoFloodInMemory) {
    // The peak only rises, so its growth from here on bounds what the floods below made the
    // process hold, the client's own buffers included.
    long before = peak_memory_mib();
    const std::string line = "X-Filler: " + std::string(1000, 'a') + "\r\n";
    const std::string block(1 << 20, 'b');
    // The bodies run to 1 GiB in blocks of 1 MiB, the headers to 512 MiB in lines of 1012 bytes.
    // In the chunked case the announced size is hexadecimal: 100000 is 1048576, the length of one
    // block.
    struct Case {
        const char* what;
        std::string head, filler;
        std::uint64_t total;
        const char* status_line;
    } cases[] = {
        {"a body to POST", "POST / HTTP/1.1\r\nContent-Length: 1073741824\r\n\r\n", block, 1ull << 30, "HTTP/1.1 405 "},
        {"a body to GET", "GET / HTTP/1.1\r\nContent-Length: 1073741824\r\n\r\n", block, 1ull << 30, "HTTP/1.1 413 "},
        {"a chunked body", "GET / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n100000\r\n", block, 1ull << 30,
         "HTTP/1.1 413 "},
        {"headers", "GET / HTTP/1.1\r\n", line, 512ull << 20, "HTTP/1.1 431 "},
    };
    for (const Case& c : cases) {
        Flooded f = flood(server->port(), c.head, c.filler, c.total);
        EXPECT_EQ(f.answer.rfind(c.status_line, 0), 0u) << c.what << ": " << f.answer.substr(0, 100);
        // The bound is far above what the server needs to read, because bytes resting in the
        // socket buffers count as sent.
        EXPECT_LT(f.sent, 64ull << 20) << c.what << ": the server read on";
        EXPECT_LT(peak_memory_mib() - before, 64) << c.what;
    }
    EXPECT_EQ(client->Get("/")->status, 200);
}

// Fifty clients sending their headers a byte at a time hold no one else up, and are cut
// off once their headers' time is up even though they never stop sending.
TEST_F(Served, ServesOthersWhileSlowClientsTrickle) {
    // Held by pointer, so that a growing vector moves pointers and not connections, whose
    // destructor closes the socket.
    std::vector<std::unique_ptr<RawConnection>> slow;
    for (int i = 0; i < 50; ++i) slow.push_back(std::make_unique<RawConnection>(server->port()));
    // The request is 128 bytes long; at one byte every 300 ms it would take over 38 seconds, far
    // more than the three allowed for headers.
    const std::string request = "GET / HTTP/1.1\r\nX-Slow: " + std::string(100, 's') + "\r\n\r\n";
    std::atomic<bool> done{false};
    auto started = std::chrono::steady_clock::now();
    // Works on the same sockets as the main thread, which only polls and receives on them. Sends
    // to a connection already cut off return false and are ignored.
    std::thread trickle([&] {
        for (size_t at = 0; at < request.size() && !done; ++at) {
            for (auto& c : slow) c->send(request.substr(at, 1));
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        }
    });
    int served = 0;
    for (int probe = 0; probe < 8; ++probe) {
        httplib::Client other("127.0.0.1", server->port());
        // A probe held up for more than a second counts as not served.
        other.set_read_timeout(1);
        auto res = other.Get("/");
        served += res && res->status == 200;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_EQ(served, 8);
    int still_held = 0; // the probes count only if every slow client was still connected
    for (auto& c : slow) {
        pollfd ready{c->fd, POLLIN, 0};
        // With no waiting time, poll returns 0 only if nothing has arrived. A 408 answer or a
        // closed connection would make the socket readable and give 1.
        still_held += ::poll(&ready, 1, 0) == 0;
    }
    EXPECT_EQ(still_held, 50);
    int cut_off = 0;
    // Each call waits until the server has answered and closed. The trickle is still running
    // meanwhile, as `done` is set only afterwards.
    for (auto& c : slow) cut_off += c->answer().rfind("HTTP/1.1 408 ", 0) == 0;
    auto took = std::chrono::steady_clock::now() - started;
    done = true;
    // The thread uses this function's locals by reference, so it must be joined before they go;
    // the checks before this line are EXPECTs, which do not leave the function early.
    trickle.join();
    EXPECT_EQ(cut_off, 50);
    EXPECT_LT(took, header_timeout + std::chrono::seconds(2));
}

TEST_F(Served, RefusesASecondServerOnItsPort) {
    try {
        serve::Server second(serve::Options{root, "127.0.0.1", server->port()});
        ADD_FAILURE() << "a second server took port " << server->port();
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "cannot listen on 127.0.0.1:" + std::to_string(server->port()) +
                                             " (another program may hold the port; try --port)");
    }
    // The command says so and ends with a failure status (`timeout` ends one that serves).
    std::string command = "timeout 10 " HOSPITAL_COMMAND " serve --port " + std::to_string(server->port()) +
                          " --dir " + root.string() + " 2>&1";
    FILE* out = ::popen(command.c_str(), "r");
    ASSERT_NE(out, nullptr);
    std::string said;
    char chunk[256];
    while (size_t n = std::fread(chunk, 1, sizeof chunk, out)) said.append(chunk, n);
    // `timeout` passes on the command's own exit status and gives 124 when it had to end it, so a
    // 2 comes from the command itself.
    int status = ::pclose(out);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << status << "\n" << said;
    EXPECT_NE(said.find("hospital: cannot listen on 127.0.0.1:" + std::to_string(server->port()) +
                        " (another program may hold the port; try --port)"),
              std::string::npos)
        << said;
    // The first server must still answer after both attempts on its port.
    EXPECT_EQ(client->Get("/")->status, 200);
}

TEST_F(Served, GivesNothingOutsideTheFolderThroughACompressedCopy) {
    // The client must not unpack anything, so that the secret's text would show in the body as it
    // is.
    client->set_decompress(false);
    // page.txt.br leads to ../secret.txt, page.txt.gz to the secret's full path.
    for (const char* accepted : {"br", "gzip", "BR", "Gzip", "gzip, br"}) {
        auto res = client->Get("/page.txt", {{"Accept-Encoding", accepted}});
        ASSERT_TRUE(res) << accepted;
        EXPECT_EQ(res->status, 200) << accepted;
        EXPECT_EQ(res->body, "page") << accepted;
        EXPECT_FALSE(res->has_header("Content-Encoding")) << accepted;
    }
}

TEST_F(Served, GivesNothingOutsideTheFolder) {
    // Dots plain and percent-encoded, links, a doubled slash and backslashes. The last path names
    // a file inside the folder, yet gets 404 as well: a dot segment is refused, not resolved.
    for (const char* path : {"/../secret.txt", "/assets/../../secret.txt", "/%2e%2e/secret.txt",
                             "/link-out.txt", "/up/secret.txt", "//etc/passwd",
                             "/assets\\..\\..\\secret.txt", "/assets/./main.js"}) {
        auto res = client->Get(path);
        ASSERT_TRUE(res) << path;
        EXPECT_EQ(res->status, 404) << path;
        EXPECT_EQ(res->body.find("not for the page"), std::string::npos) << path;
    }
}

TEST_F(Served, AnswersAMissingFileWithNotFound) {
    auto res = client->Get("/no-such.js");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 404);
    EXPECT_EQ(client->Get("/assets/")->status, 404); // a folder without index.html
}

TEST(Resolve, KeepsToTheFolder) {
    fs::path root = fs::temp_directory_path() / ("hospital-resolve-" + std::to_string(::getpid()));
    write(root / "a/index.html", "x");
    // The temporary folder may itself be reached through a link, so the expected paths start from
    // its canonical form, the form resolve returns.
    fs::path real = fs::canonical(root);
    EXPECT_EQ(serve::resolve(root, "/a/"), real / "a/index.html");
    EXPECT_EQ(serve::resolve(root, "/a"), real / "a/index.html");
    EXPECT_EQ(serve::resolve(root, "a/index.html"), std::nullopt); // not from the root
    // The length of 15 covers the 13 characters of the path, the NUL and the x. Cut off at the
    // NUL, the path would name a file that exists.
    EXPECT_EQ(serve::resolve(root, std::string_view("/a/index.html\0x", 15)), std::nullopt);
    fs::remove_all(root);
}

} // namespace
