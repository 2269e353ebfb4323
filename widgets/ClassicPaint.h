#pragma once

// Drawing of the classic 3-D look in whole device pixels.
//
// Qt scales a one-pixel line of a widget painter by the screen's scale and lets the rasteriser
// round each edge on its own, so at 125, 150 or 200 % a highlight and the shadow opposite it come
// out of different widths, and a line may stop one device pixel short of the widget's edge. The
// helpers here round the widget's rectangle to device pixels once and draw every line of an edge
// the same whole number of device pixels wide, so bevels, shadows and borders scale alike.

#include <QColor>
#include <QFont>
#include <QRect>

#include <initializer_list>

class QPainter;

// One frame of an edge: the colour of its top and left lines, and of its bottom and right ones.
// The bottom-right colour owns the top-right and bottom-left corners, as on Windows.
struct EdgeColours {
    QColor topLeft;
    QColor bottomRight;
};

// How many device pixels wide one designed pixel of a line is at the painter's scale: 1 at 100 %
// and 125 %, 2 at 150 % and 200 %, and so on.
int edgeLineWidth(const QPainter& painter);

// Draws frames nested inside `rect` (logical coordinates), the first one outermost, each
// edgeLineWidth() device pixels wide. Returns the rectangle inside the last frame, in logical
// coordinates rounded outwards, for filling or clipping what lies inside.
void drawEdge(QPainter& painter, const QRect& rect, std::initializer_list<EdgeColours> frames);

// Fills what lies inside `frames` frames of `rect` with a colour, in the same device pixels that
// drawEdge() leaves free, so no line of the background shows outside the edge.
void fillInsideEdge(QPainter& painter, const QRect& rect, int frames, const QColor& colour);

// A dotted focus rectangle `inset` designed pixels inside `rect`, in dots one line wide.
void drawFocusDots(QPainter& painter, const QRect& rect, int inset, const QColor& colour);

// The text cell of a font as the classic controls measure it: the ascent and descent that
// Windows takes from the font's usWinAscent and usWinDescent at its pixel size (11 and 2 for
// Tahoma at 11 pixels, a 13-pixel cell). Qt measures most fonts by other fields, which put
// Tahoma's baseline two pixels higher; where a font has no such table, Qt's own measures.
struct TextCell {
    int ascent = 0;
    int descent = 0;
    int height() const { return ascent + descent; }
};
TextCell classicTextCell(const QFont& font);

// The top of a text cell centred vertically in `rect` as Windows centres a single line: at half
// the spare height, rounded down.
int centredTextTop(const QRect& rect, const QFont& font);
