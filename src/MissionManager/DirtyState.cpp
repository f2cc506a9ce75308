/*
 * Stores the flag and signals only real changes, not repeats.
 */
#include "DirtyState.h"

void DirtyState::setDirty(bool dirty)
{
    if (dirty != _dirty) {
        _dirty = dirty;
        emit dirtyChanged(_dirty);
    }
}
