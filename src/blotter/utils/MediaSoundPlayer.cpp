#include "blotter/utils/MediaSoundPlayer.h"
#include "blotter/base/UiThread.h"

#include "module/protocolbuff/utils/LogAndContinue.h"
#include "module/protocolbuff/utils/LogConfig.h"

#include <QtCore/QThread>
#include <QtCore/QUrl>
#include <QtMultimedia/QAudioOutput>
#include <QtMultimedia/QMediaPlayer>

namespace {

std::size_t indexOf(Sound sound) {
    switch (sound) {
    case Sound::New:
        return 0;
    case Sound::Rejected:
        return 1;
    case Sound::Trade:
        return 2;
    }
    return 0;
}

}  // namespace

MediaSoundPlayer::MediaSoundPlayer(QObject* parent) : QObject(parent) {
    for (Sound sound : {Sound::New, Sound::Rejected, Sound::Trade}) {
        std::size_t i = indexOf(sound);
        outputs_[i] = new QAudioOutput(this);
        players_[i] = new QMediaPlayer(this);
        players_[i]->setAudioOutput(outputs_[i]);
        players_[i]->setSource(QUrl(QString::fromLatin1(resourceUrl(sound))));
    }
}

MediaSoundPlayer::~MediaSoundPlayer() = default;

void MediaSoundPlayer::play(Sound sound) {
    if (QThread::currentThread() == thread()) {
        playHere(sound);
        return;
    }
    UiThread::post(this, [this, sound] { playHere(sound); });
}

void MediaSoundPlayer::playHere(Sound sound) {
    logAndContinue(LogConfig::get("cl.nq.blotter.utils.MediaSoundPlayer"), "playHere", [&] {
        QMediaPlayer* player = players_[indexOf(sound)];
        player->setPosition(0);
        player->play();
    });
}
