#pragma once

#include <QObject>
#include <QStringList>
#include <QVariant>

// The texts the program's message dialog opens with, from the recorder's making on: the
// main window (its root object) says when its dialog opens and what it reads.
class OpenedDialogs : public QObject
{
    Q_OBJECT

public:
    explicit OpenedDialogs(QObject* root) : _root(root)
    {
        connect(root, SIGNAL(messageDialogOpenChanged()), this, SLOT(record()));
    }
    QStringList texts;

public slots:
    void record()
    {
        if (_root->property("messageDialogOpen").toBool()) {
            texts << _root->property("messageDialogText").toString();
        }
    }

private:
    QObject* _root;
};
