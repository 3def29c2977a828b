// The records worker: keeps its own copy of each stored list, opens them at start-up and turns each
// change into the list's new stored text.
import { ListKeeper, records_worker_handler, type RecordsReply } from './list-keeper';

self.onmessage = records_worker_handler(new ListKeeper(), (reply: RecordsReply) => (self as unknown as Worker).postMessage(reply));
