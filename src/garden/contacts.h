// The arithmetic of one simulation step, apart from any drawing: which walls
// and objects the rover touches while moving towards them, which one of
// those contacts is handled, and the bounce.
#pragma once

namespace topiary {

struct Game;

// Figure i one step further: its position plus its velocity times TimeStep.
void move_figure(Game& g, const float& i);

// WallContact(i, 1..4) and ObjContact(i, 1..ObjectCount) back to 0 for every
// figure in play.
void clear_contacts(Game& g);
// Flags every wall within MoverR of a figure's centre and every object it
// overlaps, each only while the figure moves towards it, with the contact
// measure: (MoverR + d)^2 for a wall at distance d; for an object larger
// than the figure the squared distance to KASOC's point, else the squared
// distance between the centres. Melted snow patches take no part.
void detect_contacts(Game& g);
// A step's contacts where the figures now stand: the tables cleared, every
// contact detected, and NearestD2 at its limit of 2000 for choose_contact.
void find_contacts(Game& g);

// The flagged contact with the smallest measure below NearestD2, walls
// before objects, first one kept on equal measures: HitKind (1 wall,
// 2 object), HitMover, HitIndex, NearestD2. HitKind stays as it is when no
// contact qualifies, so the caller sets it to 0 first.
void choose_contact(Game& g);

// The point of object j on the line from its centre towards figure m's
// centre, ObjR(j) - MoverR(m) from the object's centre. The centres differ.
void KASOC(Game& g, const float& m, const float& j, float& px, float& py);

// Figure i off wall j: the velocity component across the wall reversed and
// scaled by the wall's bounce factor (walls 1, 2 vertical; 3, 4 horizontal).
void wall_bounce(Game& g, const float& i, const float& j);
// Figure i off object k: BounceDX, BounceDY (object centre minus figure
// centre) and BounceDist, then NBPCNV with them.
void object_bounce(Game& g, const float& i, const float& k);
// The velocity of figure i reflected about the line of centres (dx, dy) of
// length d: the normal component reversed and scaled by the mean of the two
// bounce factors, the tangential one kept. Changes MoverVX(i), MoverVY(i) only.
void NBPCNV(Game& g, const float& i, const float& k, const float& dx, const float& dy, const float& d);

}  // namespace topiary
