#pragma once
#include "cards/Player.h"
#include "engine/GameObject.h"

namespace zepo {

struct HandGaps {
  float player = 70.85f;  // CARD_GAP_PLAYER
  float ai = 30.35f;      // CARD_GAP_AI
};

// Where card i of a seat's hand goes, in the hand anchor's frame. The base
// point is the anchor's world x and y, as the layouts are built for.
engine::Vec3 handCardTarget(int seat, int numSeated, int i, engine::Vec3 anchorWorld, const HandGaps& gaps);

// Puts the hand into hand order, draws each card over the ones before it and
// moves each to its place over 0.3 s.
void layoutHand(Player& player, engine::GameObject& anchor, int numSeated, const HandGaps& gaps);

// The anchor's offset for a hand of n cards: 0.05 world units per card past 7.
float anchorSlide(size_t handSize);
// Slides the seat's anchor, over 0.3 s, from its initial world position by
// the slide: along x for seats 0 and 2 and on a two-seat table, along y for
// seats 1 and 3.
void slideAnchor(engine::GameObject& anchor, int seat, int numSeated, size_t handSize, engine::Vec3 initPos);

}  // namespace zepo
