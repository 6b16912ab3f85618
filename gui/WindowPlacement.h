#pragma once
// Where a tool window opens: wholly on the screen, in front of the main window and beside it
// where there is room.

#include <QRect>
#include <QSize>
#include <span>

class QWidget;

namespace VantrelGUIInterface {

// The outer rectangle of a tool window of outer size `size`, inside `area` (the screen's free
// area). Beside `main` (right, left, below, above) and clear of the `others` where there is
// room; otherwise over main's right-hand side, where its controls are and not its scope, still
// clear of the others where it can be. A tool window larger than the area starts at its top
// left.
QRect ToolWindowPlace(QSize size, const QRect& main, const QRect& area,
                      std::span<const QRect> others);

// For a tool window that can be resized, between `minimum` and `size` (outer sizes): at `size`
// beside `main` where there is room; else shrunk to the first room beside main (right, left,
// below, above) that takes its minimum; else so, over main but beside `keepClear` (the part of
// main it must not hide); else as ToolWindowPlace puts it at `size` within the area. Clear of
// the `others` where it can be.
QRect ResizableToolWindowPlace(QSize size, QSize minimum, const QRect& main, const QRect& keepClear,
                               const QRect& area, std::span<const QRect> others);

// Brings an open tool window to the front, restoring it when it was minimised.
void BringForward(QWidget& tool);
// Shows a tool window and brings it to the front: it has no owner, so the window manager would
// not keep it above by itself.
void ShowInFront(QWidget& tool);

// Moves the top-level `tool`, not shown yet, to its place by `main` on main's screen, clear of
// the visible windows among `others`. Its frame is taken to be as thick as main's until its
// own is known: then it is moved (and, if it can be, shrunk) inside the free area once.
void PlaceToolWindow(QWidget& tool, const QWidget& main, std::span<const QWidget* const> others);

// Shrinks the top-level `tool`, not shown yet, to what main's screen has room for, its frame
// taken to be as thick as main's; never below its minimum size hint.
void FitOnScreen(QWidget& tool, const QWidget& main);

// The same for a tool window that can be resized: sized and moved by ResizableToolWindowPlace,
// never smaller than its minimum size hint. `keepClear` is in global coordinates.
void PlaceResizableToolWindow(QWidget& tool, const QWidget& main, const QRect& keepClear,
                              std::span<const QWidget* const> others);

}  // namespace VantrelGUIInterface
