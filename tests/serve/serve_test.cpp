#include "app/serve/serve.h"

#include <httplib.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;

void write(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

// A built page in a folder of its own, beside a secret it must not give away, served on a
// free port of this machine for the test's length.
class Served : public ::testing::Test {
  protected:
    void SetUp() override {
        base = fs::temp_directory_path() /
               ("hospital-serve-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(base);
        root = base / "dist";
        write(root / "index.html", "<!doctype html><title>Hospital</title>");
        write(root / "assets/main.js", "export const plain = true;");
        write(root / "assets/main.js.gz", "GZIPPED-BYTES");
        write(root / "runtime/hospital.wasm", std::string("\0asm\1\0\0\0", 8));
        write(root / "manifest.webmanifest", "{}");
        write(root / "scenes/build.json", "{\"scenes\": []}");
        write(base / "secret.txt", "not for the page");
        fs::create_symlink(base / "secret.txt", root / "link-out.txt");
        fs::create_directory_symlink(base, root / "up");
        server.emplace(serve::Options{root, "127.0.0.1", 0});
        thread = std::thread([this] { server->run(); });
        client.emplace("127.0.0.1", server->port());
        client->set_connection_timeout(5);
        for (int i = 0; i < 100 && !client->Get("/"); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    void TearDown() override {
        server->stop();
        thread.join();
        fs::remove_all(base);
    }

    fs::path base, root;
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
    auto wasm = client->Get("/runtime/hospital.wasm");
    EXPECT_EQ(wasm->body, std::string("\0asm\1\0\0\0", 8));
}

TEST_F(Served, SendsThePrecompressedFileToAClientThatTakesIt) {
    client->set_decompress(false);
    auto packed = client->Get("/assets/main.js", {{"Accept-Encoding", "br;q=0, gzip, deflate"}});
    ASSERT_TRUE(packed);
    EXPECT_EQ(packed->body, "GZIPPED-BYTES");
    EXPECT_EQ(packed->get_header_value("Content-Encoding"), "gzip");
    EXPECT_EQ(packed->get_header_value("Content-Type"), "text/javascript; charset=utf-8");
    EXPECT_EQ(packed->get_header_value("Vary"), "Accept-Encoding");
    for (const char* refused : {"identity", "gzip;q=0", "br"}) {
        auto plain = client->Get("/assets/main.js", {{"Accept-Encoding", refused}});
        EXPECT_EQ(plain->body, "export const plain = true;") << refused;
        EXPECT_FALSE(plain->has_header("Content-Encoding")) << refused;
    }
}

TEST_F(Served, GivesNothingOutsideTheFolder) {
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
    fs::path real = fs::canonical(root);
    EXPECT_EQ(serve::resolve(root, "/a/"), real / "a/index.html");
    EXPECT_EQ(serve::resolve(root, "/a"), real / "a/index.html");
    EXPECT_EQ(serve::resolve(root, "a/index.html"), std::nullopt); // not from the root
    EXPECT_EQ(serve::resolve(root, std::string_view("/a/index.html\0x", 15)), std::nullopt);
    fs::remove_all(root);
}

} // namespace
