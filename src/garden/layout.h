// Laying out gardens: the pond zone, its discs, the stones and the snow
// patches, by rejection sampling on the game's random generator. Each garden
// is built in the work list (MoverX, MoverY, MoverR, WorkColour) and then
// copied into the stored layouts.
#pragma once

namespace topiary {

struct Game;

// Shows " Lay out Gardens " for a second, stirs the generator with the
// seconds of the time of day and lays out gardens 1..gardens (1..4) into
// LayoutX/Y/R/Colour; objectCount is 100 on return.
void SETFD(Game& g, const float& gardens, float& objectCount);

// SETFD after its message and its stirring: the generation alone.
void lay_out_gardens(Game& g, const float& gardens, float& objectCount);

// Centre of each zone 1..zones, inside the walls with a pixel to spare.
void DZONE(Game& g, const float& zones);
// Items 1..count of the zone (ZoneItemX/Y); rule 1 keeps them `spacing` apart.
void PZONE(Game& g, const float& rule, const float& zone, const float& spacing, const float& count);
// Stones as work-list objects first+1 .. first+count, a rover's width apart
// from everything before them.
void DTREE(Game& g, const float& first, const float& count);
// Snow patches as work-list objects first+1 .. first+count, overlapping nothing.
void SNOW(Game& g, const float& first, const float& count);

}  // namespace topiary
