#pragma once

#include "engine/script.h"

// On the ad-loading overlay: the overlay takes itself away 1 s after each enabling.
class Loadingadsoff final : public rt::Script {
  public:
    static const rt::ScriptClass& descriptor();

    void on_enable() override;
};
