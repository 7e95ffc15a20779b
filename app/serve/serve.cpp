#include "app/serve/serve.h"

#include <httplib.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <system_error>

namespace serve {

namespace fs = std::filesystem;

namespace {

// Is `inner` the folder `outer` or inside it? Both canonical.
bool inside(const fs::path& outer, const fs::path& inner) {
    auto [o, i] = std::mismatch(outer.begin(), outer.end(), inner.begin(), inner.end());
    return o == outer.end();
}

bool read_file(const fs::path& file, std::string& out) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// Does the header's list take this coding (and not with q=0)?
bool accepts(std::string_view header, std::string_view coding) {
    size_t at = 0;
    while (at <= header.size()) {
        size_t end = header.find(',', at);
        std::string_view item = header.substr(at, end == std::string_view::npos ? end : end - at);
        at = end == std::string_view::npos ? header.size() + 1 : end + 1;
        size_t semi = item.find(';');
        std::string_view name = item.substr(0, semi);
        while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
        while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
        if (name != coding) continue;
        if (semi == std::string_view::npos) return true;
        std::string_view params = item.substr(semi + 1);
        size_t q = params.find("q=");
        if (q == std::string_view::npos) return true;
        std::string value(params.substr(q + 2));
        return std::strtod(value.c_str(), nullptr) > 0;
    }
    return false;
}

} // namespace

std::optional<fs::path> resolve(const fs::path& root, std::string_view request_path) {
    if (request_path.empty() || request_path.front() != '/') return std::nullopt;
    std::string_view rest = request_path.substr(1);
    if (rest.find('\\') != std::string_view::npos || rest.find('\0') != std::string_view::npos)
        return std::nullopt;
    fs::path relative;
    size_t at = 0;
    while (at < rest.size()) {
        size_t end = rest.find('/', at);
        std::string_view part = rest.substr(at, end == std::string_view::npos ? end : end - at);
        at = end == std::string_view::npos ? rest.size() : end + 1;
        if (part.empty() || part == "." || part == "..") {
            if (part.empty() && at == rest.size()) break; // a trailing slash: the folder
            return std::nullopt;
        }
        relative /= fs::path(std::string(part));
    }
    std::error_code ec;
    fs::path base = fs::canonical(root, ec);
    if (ec) return std::nullopt;
    fs::path file = base / relative;
    if (fs::is_directory(file, ec)) file /= "index.html";
    fs::path real = fs::canonical(file, ec);
    if (ec || !inside(base, real) || !fs::is_regular_file(real, ec)) return std::nullopt;
    return real;
}

std::string_view content_type(const fs::path& file) {
    static constexpr std::pair<std::string_view, std::string_view> types[] = {
        {".html", "text/html; charset=utf-8"},
        {".js", "text/javascript; charset=utf-8"},
        {".mjs", "text/javascript; charset=utf-8"},
        {".css", "text/css; charset=utf-8"},
        {".json", "application/json"},
        {".map", "application/json"},
        {".wasm", "application/wasm"},
        {".webmanifest", "application/manifest+json"},
        {".svg", "image/svg+xml"},
        {".png", "image/png"},
        {".jpg", "image/jpeg"},
        {".ico", "image/x-icon"},
        {".txt", "text/plain; charset=utf-8"},
        {".woff2", "font/woff2"},
    };
    std::string ext = file.extension().string();
    for (auto [e, type] : types)
        if (e == ext) return type;
    return "application/octet-stream";
}

std::string_view precompressed(const fs::path& file, std::string_view accept_encoding) {
    std::error_code ec;
    for (auto [coding, suffix] : {std::pair{"br", ".br"}, std::pair{"gzip", ".gz"}}) {
        fs::path packed = file;
        packed += suffix;
        if (accepts(accept_encoding, coding) && fs::is_regular_file(packed, ec)) return coding;
    }
    return {};
}

struct Server::Impl {
    Options options;
    httplib::Server http;
    int port = 0;
};

Server::Server(Options options) : impl_(std::make_unique<Impl>()) {
    impl_->options = std::move(options);
    const fs::path root = impl_->options.root;
    std::error_code ec;
    if (!fs::is_regular_file(root / "index.html", ec))
        throw std::runtime_error(root.string() +
                                 ": expected the built page (index.html), found none; "
                                 "build it with bash tools/build-web.sh");
    impl_->http.Get(".*", [root](const httplib::Request& req, httplib::Response& res) {
        std::optional<fs::path> file = resolve(root, req.path);
        if (!file) {
            res.status = 404;
            res.set_content("not found: " + req.path + "\n", "text/plain; charset=utf-8");
            return;
        }
        std::string_view coding = precompressed(*file, req.get_header_value("Accept-Encoding"));
        fs::path sent = *file;
        if (!coding.empty()) sent += coding == "br" ? ".br" : ".gz";
        auto body = std::make_shared<std::string>();
        if (!read_file(sent, *body)) {
            res.status = 500;
            res.set_content("cannot read " + req.path + "\n", "text/plain; charset=utf-8");
            return;
        }
        if (!coding.empty()) res.set_header("Content-Encoding", std::string(coding));
        res.set_header("Vary", "Accept-Encoding");
        // The page and its worker are looked at anew; the rest is named by content.
        std::string name = file->filename().string();
        bool fresh = name == "index.html" || name == "sw.js" || file->extension() == ".webmanifest";
        res.set_header("Cache-Control", fresh ? "no-cache" : "public, max-age=3600");
        // Sent with its length known, which the library never compresses again.
        res.set_content_provider(
            body->size(), std::string(content_type(*file)),
            [body](size_t offset, size_t length, httplib::DataSink& sink) {
                return sink.write(body->data() + offset, length);
            });
    });
    const std::string& host = impl_->options.host;
    if (impl_->options.port == 0) {
        impl_->port = impl_->http.bind_to_any_port(host);
        if (impl_->port < 0) throw std::runtime_error("cannot listen on " + host);
    } else {
        if (!impl_->http.bind_to_port(host, impl_->options.port))
            throw std::runtime_error("cannot listen on " + host + ":" +
                                     std::to_string(impl_->options.port) +
                                     " (another program may hold the port; try --port)");
        impl_->port = impl_->options.port;
    }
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
    impl_->http.listen_after_bind();
}

void Server::stop() {
    impl_->http.stop();
}

} // namespace serve
