#pragma once

#include <functional>

class QBoxLayout;
class QLabel;
class QObject;
class QWidget;

// The line above a list that says its rows are the last ones known while the link is down. It
// follows the one link state (UserModel::connectionChanged); `follow` hears each change
// (true: the link is down) so the list can grey its rows.
namespace LinkNotice {

inline constexpr const char* kText = "Sin conexión con el servidor: se muestran los últimos datos conocidos.";

// A label named "linkNotice" (a child of `owner`) that lies over the top of the list found at
// `at` of `box` while the link is down, taking no room of its own, so nothing moves when it
// comes or goes; made while the link is down, it shows and `follow` hears true at once.
QLabel* install(QWidget* owner, QBoxLayout* box, int at, std::function<void(bool lastKnown)> follow = {},
                const char* text = kText);
// The same changes without a label, while `context` lives.
void follow(QObject* context, std::function<void(bool lastKnown)> follow);
// The short form, for narrow views (a book's column).
inline constexpr const char* kShortText = "Sin conexión: últimos datos conocidos.";
// Sets the property "lastKnown" of a view that paints its own cells, for its sheet and tests.
void markLastKnown(QWidget* view, bool lastKnown);

}  // namespace LinkNotice
