#pragma once

#include "engine/script.h"

#include <cstdint>
#include <string>

// Fades a scene in: a full-screen overlay starts opaque and turns transparent.
class fadescript final : public rt::Script {
  public:
    static const rt::ScriptClass& descriptor();

    std::string myGUITexture;

    void on_gui() override;

    float opacity() const { return alpha; }

  private:
    float alpha = 1.0f;
    float fadeDir = -1.0f;
    float fadeSpeed = 0.1f;
    int32_t drawDepth = -1000;
};
