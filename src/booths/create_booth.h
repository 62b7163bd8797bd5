// The dialogue in which a caller sets up a new booth: title, a question of one or two lines,
// 2 to 18 answers and the booth's options. Nothing is written before the caller confirms.
#pragma once

namespace zv {

// Runs the dialogue in rows 12 to 22. On return the caller redraws its own screen (the
// main menu, or the end of an automatic run).
void CreateBooth();

// Clears rows 12 to 22 and draws the dialogue's frame with its title.
void DrawCreationFrame();

// The way out without saving: a notice in the frame's top line, a short wait that stops at a
// key, the pending keys discarded; the booth table is left as it was.
void AbandonBoothCreation();

} // namespace zv
