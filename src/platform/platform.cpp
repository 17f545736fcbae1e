// Anchor of the platform library; the layers live in its sub-folders.
