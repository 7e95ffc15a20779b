#pragma once

#include "levels/level_script.h"

// Level 1: the reception desk. The nurse looks up as the doctor comes near, welcomes
// him, and sends him on to a second place.
class Distance final : public LevelScript<Distance> {
  public:
    static const rt::ScriptClass& descriptor();
    static constexpr int32_t first_stage = 1;
    static std::span<const Stage> stages();

    rt::ObjectId Nurse;
    rt::ObjectId player;
    rt::ObjectId place_1;
    rt::ObjectId place_2;
    rt::ObjectId Reception_Text;
    rt::ObjectId OnList_Camera;
    rt::ObjectId Talking_Camera;
    rt::ObjectId player_camera;
    rt::ObjectId Hospital_Camera;
    rt::ObjectId nurse_chair1;
    rt::ObjectId nurse_chair;
    float Distances = 0;
    float Reception = 0;

    void Empty_Screen();
    void Text_Welcome();
    void Text_Discription();
    void Place2_on();
    void H_Camera();
    void Clear_Screen();

  private:
    Flow approach_desk();
    Flow walk_to_second_place();
};
