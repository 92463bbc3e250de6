#pragma once

// The program's seven built-in sounds, "SOUND_1" to "SOUND_7", played asynchronously. Main thread
// only: the real one plays through Qt Multimedia objects that live on the main thread.

#include <QString>
#include <QStringList>
#include <QUrl>

namespace zorva {

class Sound {
public:
    virtual ~Sound() = default;
    // Starts the named sound and returns at once; a sound still playing is cut off. A name that is
    // no sound of the program plays nothing. Without an audio output nothing plays and nothing is
    // reported.
    virtual void Play(const QString &name) = 0;

    static Sound &Current();
    static void Install(Sound *sound); // nullptr restores the real one
};

// "SOUND_1" to "SOUND_7".
const QStringList &SoundNames();

// The resource that holds the named sound ("qrc:/sounds/SOUND_1"); empty for a name that is none.
QUrl SoundSource(const QString &name);

} // namespace zorva
