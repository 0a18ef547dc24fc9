#pragma once

#include "blotter/utils/SoundPlayer.h"

#include <QtCore/QObject>

#include <array>

class QAudioOutput;
class QMediaPlayer;

// The order sounds through Qt Multimedia: one player and audio output per sound, created on
// the thread that builds this object (the UI thread). play from another thread is handed to
// that thread.
class MediaSoundPlayer : public QObject, public SoundPlayer {
    Q_OBJECT
public:
    // Creates the players in the order new, rejected, trade, each on its resource.
    explicit MediaSoundPlayer(QObject* parent = nullptr);
    ~MediaSoundPlayer() override;

    void play(Sound sound) override;

private:
    void playHere(Sound sound);

    std::array<QMediaPlayer*, 3> players_{};
    std::array<QAudioOutput*, 3> outputs_{};
};
