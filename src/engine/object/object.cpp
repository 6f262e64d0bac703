/*
 * Gives the header's two extern records their storage, zeroed before main.
 */
#include "object/object.h"

ObjectTYPE Object;
LightSourceTYPE LightSource;
