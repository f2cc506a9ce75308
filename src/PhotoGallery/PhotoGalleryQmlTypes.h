#pragma once

// The gallery's QML types ("Orvane.Controllers"), registered when the
// application object is made.
void registerPhotoGalleryQmlTypes();
