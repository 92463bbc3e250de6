#pragma once

#include "platform/Sound.h"

#include <QStringList>

namespace zorva::test {

// Records the name of every sound asked for, known or not, instead of playing it; installs itself
// for its lifetime and puts back the one it replaced.
class RecordingSound : public Sound {
public:
    RecordingSound()
        : m_previous(&Sound::Current())
    {
        Sound::Install(this);
    }
    ~RecordingSound() override { Sound::Install(m_previous); }
    RecordingSound(const RecordingSound &) = delete;
    RecordingSound &operator=(const RecordingSound &) = delete;

    void Play(const QString &name) override { m_played.append(name); }

    const QStringList &Played() const { return m_played; }
    void Clear() { m_played.clear(); }

private:
    Sound *m_previous;
    QStringList m_played;
};

} // namespace zorva::test
