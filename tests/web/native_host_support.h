#pragma once

// For the tests of the browser host built natively: the scene files handed over as the
// page hands them, and the snapshot's words read as the page reads them.
#include "web/host/api.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <string>

namespace native_host {

// Moves into a fresh working folder (the host keeps the files under scenes/ there) and
// hands over every scene file of `scenes_dir`; returns the folder.
inline std::filesystem::path hand_over_scenes(const std::filesystem::path& scenes_dir) {
    namespace fs = std::filesystem;
    fs::path source = fs::absolute(scenes_dir);
    fs::path work = fs::temp_directory_path() /
                    ("hospital-native-host-" + std::to_string(std::random_device{}()));
    fs::create_directories(work);
    fs::current_path(work);
    for (const auto& entry : fs::directory_iterator(source)) {
        if (entry.path().extension() != ".json") continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), {});
        if (hospital_put_file(entry.path().filename().c_str(), text.c_str()) != 0)
            throw std::runtime_error(hospital_error());
    }
    return work;
}

// The index of the first object of that name the host describes, -1 when there is none.
inline int index_of(const std::string& name) {
    nlohmann::json d = nlohmann::json::parse(hospital_describe());
    for (const nlohmann::json& o : d["objects"])
        if (o["name"] == name) return o["index"].get<int>();
    return -1;
}

inline int32_t word(int at) {
    return static_cast<const int32_t*>(hospital_snapshot())[at];
}

inline float number(int at) {
    float v;
    int32_t w = word(at);
    std::memcpy(&v, &w, sizeof v);
    return v;
}

} // namespace native_host
