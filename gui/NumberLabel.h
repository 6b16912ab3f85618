#pragma once
// Labels that show a number show it whole. Such a label keeps its designed place while the
// number fits; a longer number makes it grow towards the side where there is free room, up to
// the edge of that room, while its other edge (its anchor) stays. Only a number wider than the
// whole room is drawn in a smaller size of the label's font, never cut.

class QLabel;
class QString;
class QWidget;

namespace Forms {

enum class GrowTowards { Left, Right };

// Makes `label`, already at its designed place, a number label. `limitTwips` is the far edge
// of the room it may grow into, in its parent's twips. A `follower` (the unit after the
// number) keeps its designed distance from the label's right edge and counts into the room.
void MakeNumberLabel(QLabel* label, GrowTowards side, int limitTwips, QWidget* follower = nullptr);

// Sets the text of a number label and fits the label to it.
void ShowNumber(QLabel* label, const QString& text);

}  // namespace Forms
