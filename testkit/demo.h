// The bundled demo piece: its whole icon tree, and the waits that pace
// it so that an unattended run still moves on at a watchable speed.
#pragma once
#include <cstdint>
#include <vector>

#include "testkit/calc.h"
#include "testkit/icontree.h"

namespace tk {

// When the demo's pacing lets things happen, in ms from the run's start on
// the virtual clock (the welcome's dissolve and motion take the first
// 2 s; each pass of the Decision shows its count for kDemoBeatMs; each
// Framework page stays kDemoPageMs unless its button is clicked).
constexpr int kDemoBeatMs = 1000, kDemoPageMs = 4000;

// The chime that sounds as the last page comes: a 0.32 s tone, mono, an
// IMA ADPCM WAVE file (seven blocks of 505 frames).
constexpr uint32_t kDemoChimeRate = 11025, kDemoChimeFrames = 3535;

// After the quiz, a page of movie: a Movie icon plays the movie file
// kDemoMovieFile beside the piece (an MPEG-4 AVI with PCM sound that the
// build encodes, tk_demo_movie in testkit/movenc) through the FFmpeg movie
// driver, at kDemoMovieLeft/Top, and the flow waits for it; an Erase icon
// then clears the page.
constexpr const char* kDemoMovieFile = "demo.avi";
constexpr int16_t kDemoMovieLeft = 200, kDemoMovieTop = 150, kDemoMovieWidth = 240, kDemoMovieHeight = 180;
constexpr int kDemoMovieRate = 25, kDemoMovieFrames = 75, kDemoMovieSoundRate = 22050;
// Each colour of the movie's halves holds this many frames.
constexpr int kDemoMovieHold = 15;

// A pass's beat: a Wait icon with a hidden clock of kDemoBeatMs.
TreeIcon& tk_add_demo_beat(IconTree& tree, uint16_t number, uint16_t parent);
// A page's wait: a Wait icon with its "Continue" button and a countdown
// clock at the window's bottom right, running out after kDemoPageMs.
TreeIcon& tk_add_demo_page_wait(IconTree& tree, uint16_t number, uint16_t parent);
// Where the page wait's button and clock sit.
constexpr int16_t kDemoButtonLeft = 540, kDemoButtonTop = 440, kDemoButtonRight = 624, kDemoButtonBottom = 464;
constexpr int16_t kDemoClockX = 514, kDemoClockY = 452;

// The demo's last page, appended to the parent's list as icons number and
// number + 1: a panel saying that the demo has finished (object
// `graphic`, dissolving in), and a disc to drag about the window (object
// graphic + 1).  A run that has ended keeps showing it, so a resumed
// finished run shows it too.
void tk_add_demo_finish(IconTree& tree, uint16_t number, uint16_t parent, uint32_t graphic);
// The finished panel's place.
constexpr int16_t kDemoFinishLeft = 120, kDemoFinishTop = 150, kDemoFinishRight = 520, kDemoFinishBottom = 290;
// Above the panel, a photograph: a JPEG made as the piece is written
// (tk_photo's pattern of that size and seed), imported into the page.
constexpr int16_t kDemoPhotoLeft = 120, kDemoPhotoTop = 14, kDemoPhotoRight = 312, kDemoPhotoBottom = 134;
constexpr uint32_t kDemoPhotoSeed = 2026;

// Below the finished panel, icons number and number + 1: a Sprite icon of
// the asset test Plux (tp_sprite, from the player's Plux folder), a still
// strip of stripes at kDemoSprite* whose data the piece holds (object
// `media`), and a Calculation that has the calculator test Plux (tp_calc)
// add 1 and 2 to 1 and gives the sprite that many clicks: four black
// squares along its top edge.  Each further click adds one.
void tk_add_demo_sprite(IconTree& tree, uint16_t number, uint16_t parent, uint32_t media);
constexpr int32_t kDemoSpriteLeft = 120, kDemoSpriteTop = 320, kDemoSpriteRight = 520, kDemoSpriteBottom = 360;
constexpr uint32_t kDemoSpriteColour = 0xF0A030;   // 0xRRGGBB

// After the strip, icons number to number + 3: an Interaction that waits
// for the events the strip (Sprite icon `sprite`) sends when clicked, and
// its Event response, which counts each in the variable "heard" and shows
// the count in a panel below the strip (object `graphic`).
void tk_add_demo_strip_events(IconTree& tree, uint16_t number, uint16_t parent, uint16_t sprite, uint32_t graphic,
                              const std::vector<PieceVariable>& variables);
constexpr int16_t kDemoHeardLeft = 120, kDemoHeardTop = 368, kDemoHeardRight = 520, kDemoHeardBottom = 398;
constexpr uint32_t kDemoHeardFill = 0xFFFFE8;   // 0xRRGGBB

// The whole demo: the titled flowline on a blue background with the wait
// buttons' label, and its store bytes as l6mkdemo writes them.
IconTree tk_demo_tree();
std::vector<uint8_t> tk_demo_piece();

}  // namespace tk
