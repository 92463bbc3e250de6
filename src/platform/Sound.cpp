#include "Sound.h"

#include <QAudioDevice>
#include <QCoreApplication>
#include <QList>
#include <QMediaDevices>
#include <QPointer>
#include <QSoundEffect>
#include <QThread>

namespace zorva {

namespace {

// The seven effects, loaded once from the resources. A child of the application object, so they
// are gone before the audio back end at exit.
class Effects : public QObject {
public:
    explicit Effects(QObject *parent)
        : QObject(parent)
    {
        for (const QString &name : SoundNames()) {
            auto *effect = new QSoundEffect(this);
            effect->setSource(SoundSource(name));
            m_effects.append(effect);
        }
    }

    void Play(qsizetype index, const QAudioDevice &output)
    {
        for (QSoundEffect *effect : m_effects)
            effect->stop();
        QSoundEffect *effect = m_effects[index];
        // Follows the desktop when it switches outputs (headphones plugged in).
        if (effect->audioDevice() != output)
            effect->setAudioDevice(output);
        effect->play();
    }

private:
    QList<QSoundEffect *> m_effects;
};

class EffectSound : public Sound {
public:
    void Play(const QString &name) override
    {
        QCoreApplication *app = QCoreApplication::instance();
        Q_ASSERT_X(!app || QThread::currentThread() == app->thread(), "Sound::Play", "main thread only");
        const qsizetype index = SoundNames().indexOf(name);
        if (index < 0 || !app)
            return;
        // Without an output QSoundEffect warns at every play, and there is nothing to hear.
        const QAudioDevice output = QMediaDevices::defaultAudioOutput();
        if (output.isNull())
            return;
        if (!m_effects)
            m_effects = new Effects(app);
        m_effects->Play(index, output);
    }

private:
    QPointer<Effects> m_effects;
};

Sound &RealSound()
{
    static EffectSound real;
    return real;
}

Sound *installedSound = nullptr;

} // namespace

Sound &Sound::Current()
{
    return installedSound ? *installedSound : RealSound();
}

void Sound::Install(Sound *sound)
{
    installedSound = sound;
}

const QStringList &SoundNames()
{
    static const QStringList names = {
        QStringLiteral("SOUND_1"), QStringLiteral("SOUND_2"), QStringLiteral("SOUND_3"),
        QStringLiteral("SOUND_4"), QStringLiteral("SOUND_5"), QStringLiteral("SOUND_6"),
        QStringLiteral("SOUND_7"),
    };
    return names;
}

QUrl SoundSource(const QString &name)
{
    if (!SoundNames().contains(name))
        return {};
    return QUrl(QStringLiteral("qrc:/sounds/") + name);
}

} // namespace zorva
