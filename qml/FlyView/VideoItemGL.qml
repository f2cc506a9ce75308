import QtQuick 2.15

import org.freedesktop.gstreamer.GLVideoItem 1.0

// One video picture, drawn by the video library's sink through OpenGL.
GstGLVideoItem {
}
