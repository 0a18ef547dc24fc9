#pragma once

class QWidget;

// The widget fills its own background with the one the nearest ancestor that paints a background
// shows (that ancestor's palette brush of its background role) before it paints itself. A widget
// that lets its parent's background show through is repainted by repainting every ancestor under
// it first; a live text (a quote on the footer, many times a second) then repaints only itself.
// For a widget over a plain, one-coloured background.
void paintOwnBackground(QWidget* widget);
