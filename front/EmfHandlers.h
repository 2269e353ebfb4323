#pragma once

// One handler per EMF record the player draws or keeps state for, by family;
// EmfRecordTable.cpp maps record types to them. A handler reads the record
// in playback.rec through MetafileBytes, so a record shorter than its layout
// reads its neighbour's bytes or zeros, never past the file; wherever a
// count or an offset decides how much is read, fits() checks it against the
// record first.

class EmfPlayback;

// EmfState.cpp: the frame, mapping, world transform, saved states, DC
// settings and clipping.
void playFrame(EmfPlayback& p);
void playSetMapMode(EmfPlayback& p);
void playSetWindowExtEx(EmfPlayback& p);
void playSetWindowOrgEx(EmfPlayback& p);
void playSetViewportExtEx(EmfPlayback& p);
void playSetViewportOrgEx(EmfPlayback& p);
void playScaleViewportExtEx(EmfPlayback& p);
void playScaleWindowExtEx(EmfPlayback& p);
void playSetWorldTransform(EmfPlayback& p);
void playModifyWorldTransform(EmfPlayback& p);
void playSaveDc(EmfPlayback& p);
void playRestoreDc(EmfPlayback& p);
void playSetBkMode(EmfPlayback& p);
void playSetBkColor(EmfPlayback& p);
void playSetTextColor(EmfPlayback& p);
void playSetTextAlign(EmfPlayback& p);
void playSetPolyFillMode(EmfPlayback& p);
void playSetArcDirection(EmfPlayback& p);
void playIntersectClipRect(EmfPlayback& p);
void playExcludeClipRect(EmfPlayback& p);
void playExtSelectClipRgn(EmfPlayback& p);
void playOffsetClipRgn(EmfPlayback& p);
void playSelectClipPath(EmfPlayback& p);

// EmfObjects.cpp: pens, brushes and fonts.
void playCreatePen(EmfPlayback& p);
void playExtCreatePen(EmfPlayback& p);
void playCreateBrushIndirect(EmfPlayback& p);
void playCreateDibPatternBrushPt(EmfPlayback& p);
void playExtCreateFontIndirectW(EmfPlayback& p);
void playSelectObject(EmfPlayback& p);
void playDeleteObject(EmfPlayback& p);

// EmfShapes.cpp: lines, curves, shapes, paths and filled regions.
void playMoveToEx(EmfPlayback& p);
void playLineTo(EmfPlayback& p);
void playSetPixelV(EmfPlayback& p);
void playPolyBezier(EmfPlayback& p);
void playPolygon(EmfPlayback& p);
void playPolyline(EmfPlayback& p);
void playPolyBezierTo(EmfPlayback& p);
void playPolylineTo(EmfPlayback& p);
void playPolyPolyline(EmfPlayback& p);
void playPolyPolygon(EmfPlayback& p);
void playPolyBezier16(EmfPlayback& p);
void playPolygon16(EmfPlayback& p);
void playPolyline16(EmfPlayback& p);
void playPolyBezierTo16(EmfPlayback& p);
void playPolylineTo16(EmfPlayback& p);
void playPolyPolyline16(EmfPlayback& p);
void playPolyPolygon16(EmfPlayback& p);
void playRectangle(EmfPlayback& p);
void playRoundRect(EmfPlayback& p);
void playEllipse(EmfPlayback& p);
void playArc(EmfPlayback& p);
void playChord(EmfPlayback& p);
void playPie(EmfPlayback& p);
void playArcTo(EmfPlayback& p);
void playAngleArc(EmfPlayback& p);
void playBeginPath(EmfPlayback& p);
void playEndPath(EmfPlayback& p);
void playCloseFigure(EmfPlayback& p);
void playAbortPath(EmfPlayback& p);
void playFillPath(EmfPlayback& p);
void playStrokePath(EmfPlayback& p);
void playStrokeAndFillPath(EmfPlayback& p);
void playFillRgn(EmfPlayback& p);
void playPaintRgn(EmfPlayback& p);

// EmfText.cpp
void playExtTextOutA(EmfPlayback& p);
void playExtTextOutW(EmfPlayback& p);

// EmfBitmaps.cpp: bit-block transfers of device-independent bitmaps.
void playBitBlt(EmfPlayback& p);
void playStretchBlt(EmfPlayback& p);
void playAlphaBlend(EmfPlayback& p);
void playSetDiBitsToDevice(EmfPlayback& p);
void playStretchDiBits(EmfPlayback& p);
