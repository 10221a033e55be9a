#pragma once
// Hostile media answers under /hostile/, for the ad-filter proxy and the playlist code: texts that
// grow without end or blow up when read, and bodies that stay open a long time. Some are written
// slowly from timers, so they are answered here with the socket rather than as one SiteReply.

#include "site_reply.h"

class QTcpSocket;

// Answers the request when it names one of these answers under /hostile/; false leaves it to the
// other routes.
bool answerHostileMedia(const SiteRequest &request, QTcpSocket *socket, bool head);
