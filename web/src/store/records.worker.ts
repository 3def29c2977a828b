// The records worker: keeps its own copy of each stored list, opens them at start-up and turns each
// change into the list's new stored text. Requests are handled one at a time, in order.
import { handle_records_request, ListKeeper, type RecordsReply, type RecordsRequest } from './list-keeper';

const keeper = new ListKeeper();
let chain: Promise<void> = Promise.resolve();

function post(reply: RecordsReply): void {
  (self as unknown as Worker).postMessage(reply);
}

self.onmessage = (event: MessageEvent<RecordsRequest>) => {
  chain = chain.then(async () => {
    const reply = await handle_records_request(keeper, event.data);
    // One message per slice, so the page takes each in a task of its own.
    for (const slice of reply.slices ?? []) post({ id: reply.id, slice });
    post(reply.slices ? { ...reply, slices: [] } : reply);
  });
};
