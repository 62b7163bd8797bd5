// A booth's comment thread: the list of its comments page by page, and the caller's one
// comment of up to five lines per booth.
#pragma once

namespace zv {

// Lists the comments of booth `booth` (a 1-based position in the booth table) under a header
// with its title and question, then offers the caller to write one when they have not
// commented on this booth yet. The comment file stays open for the whole screen.
void ShowComments(int booth);

// The input dialogue for a new comment on the booth ShowComments is showing; appends it to
// the open comment file when the caller confirms it. Only meaningful inside ShowComments.
void WriteComment();

// True until a comment of the shown booth by the caller's drop-file name has been read
// (comments marked Deleted do not count); recomputed by every ShowComments.
bool MayComment();

// Blanks rows CommentTop to 22 and puts the cursor at row CommentTop, column 1.
void ClearCommentArea();

} // namespace zv
